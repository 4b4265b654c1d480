import { describe, expect, it } from 'vitest';
import { lenientReleaseIdentity, strictReleaseArchitecture, strictReleaseIdentity, strictReleasePlatform } from './releaseIdentity';

describe('strict mapping', () => {
  it.each<[string | undefined, string | null]>([
    ['windows', 'windows'],
    ['Win32', 'windows'],
    ['win64', 'windows'],
    ['Microsoft Windows 11', 'windows'],
    ['win', null],
    ['macos', 'macos'],
    ['Darwin', 'macos'],
    ['mac', 'macos'],
    ['Mac OS X', 'macos'],
    ['  MACOS 14 ', 'macos'],
    ['linux', 'linux'],
    [' Linux ', 'linux'],
    ['gnu/linux', 'linux'],
    ['freebsd', null],
    ['', null],
    [undefined, null],
  ])('platform of %s is %s', (name, expected) => {
    expect(strictReleasePlatform(name)).toBe(expected);
  });

  it.each<[string | undefined, string | null]>([
    ['aarch64', 'aarch64'],
    ['ARM64', 'aarch64'],
    ['arm64-v8a', 'aarch64'],
    ['x86_64', 'x86_64'],
    ['X86-64', 'x86_64'],
    ['amd64', 'x86_64'],
    [' x64 ', 'x86_64'],
    // Every blank is removed before the comparison.
    ['x86 _64', 'x86_64'],
    ['ARM 64', 'aarch64'],
    ['arm', null],
    ['i686', null],
    ['armv7l', null],
    ['', null],
    [undefined, null],
  ])('architecture of %s is %s', (name, expected) => {
    expect(strictReleaseArchitecture(name)).toBe(expected);
  });

  it.each<[string, string, object | null]>([
    ['linux', 'x86_64', { platform: 'linux', architecture: 'x86_64' }],
    ['linux', 'aarch64', { platform: 'linux', architecture: 'aarch64' }],
    ['Mac OS X', 'riscv64', null],
    ['plan9', 'x86_64', null],
  ])('identity of %s / %s', (os, arch, expected) => {
    expect(strictReleaseIdentity(os, arch)).toEqual(expected);
  });
});

describe('lenient mapping', () => {
  it.each<[string | undefined, string | undefined, string, string]>([
    ['Mac OS X', 'ARM 64', 'macos', 'aarch64'],
    ['Windows_NT', 'AMD64', 'windows', 'x86_64'],
    ['win32', 'arm64', 'windows', 'aarch64'],
    ['linux', 'aarch64', 'linux', 'aarch64'],
    ['linux', 'x86_64', 'linux', 'x86_64'],
    ['Darwin', 'arm64', 'macos', 'aarch64'],
    ['freebsd', 'riscv64', 'macos', 'x86_64'],
    [undefined, undefined, 'macos', 'x86_64'],
    ['', 'armv7l', 'macos', 'aarch64'],
  ])('%s / %s gives %s / %s', (os, arch, platform, architecture) => {
    expect(lenientReleaseIdentity(os, arch)).toEqual({ platform, architecture });
  });
});
