// Version order of the release checks: numeric core parts, then pre-release identifiers.

type PreReleaseIdentifier = { numeric: true; value: bigint } | { numeric: false; value: string };

export interface ParsedVersion {
  core: bigint[];
  preRelease: PreReleaseIdentifier[] | null;
}

const digitsOnly = /^[0-9]+$/;

export function parseVersion(text: string): ParsedVersion {
  let rest = text.trim();
  if (rest.startsWith('v') || rest.startsWith('V')) rest = rest.slice(1);
  const plus = rest.indexOf('+');
  if (plus >= 0) rest = rest.slice(0, plus);

  const dash = rest.indexOf('-');
  const coreText = dash >= 0 ? rest.slice(0, dash) : rest;
  const preReleaseText = dash >= 0 ? rest.slice(dash + 1) : '';

  const core = coreText.split('.').map((part) => (digitsOnly.test(part) ? BigInt(part) : 0n));
  while (core.length < 3) core.push(0n);

  const preRelease =
    preReleaseText === ''
      ? null
      : preReleaseText
          .split('.')
          .filter((identifier) => identifier !== '')
          .map<PreReleaseIdentifier>((identifier) =>
            digitsOnly.test(identifier)
              ? { numeric: true, value: BigInt(identifier) }
              : { numeric: false, value: identifier.toLowerCase() },
          );

  return { core, preRelease };
}

function sign(a: bigint | string, b: bigint | string): -1 | 0 | 1 {
  if (a > b) return 1;
  if (a < b) return -1;
  return 0;
}

function compareIdentifiers(a: PreReleaseIdentifier, b: PreReleaseIdentifier): -1 | 0 | 1 {
  if (a.numeric && b.numeric) return sign(a.value, b.value);
  if (a.numeric) return -1;
  if (b.numeric) return 1;
  // Plain string comparison orders by UTF-16 code units.
  return sign(a.value, b.value);
}

// 1 when a is newer than b, -1 when a is older, 0 when they are the same version.
export function compareVersions(a: string, b: string): -1 | 0 | 1 {
  const left = parseVersion(a);
  const right = parseVersion(b);

  const length = Math.max(left.core.length, right.core.length);
  for (let index = 0; index < length; index += 1) {
    const difference = sign(left.core[index] ?? 0n, right.core[index] ?? 0n);
    if (difference !== 0) return difference;
  }

  if (left.preRelease === null && right.preRelease === null) return 0;
  if (left.preRelease === null) return 1;
  if (right.preRelease === null) return -1;

  const shared = Math.min(left.preRelease.length, right.preRelease.length);
  for (let index = 0; index < shared; index += 1) {
    const difference = compareIdentifiers(left.preRelease[index], right.preRelease[index]);
    if (difference !== 0) return difference;
  }
  return sign(BigInt(left.preRelease.length), BigInt(right.preRelease.length));
}
