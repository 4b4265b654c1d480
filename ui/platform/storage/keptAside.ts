// Values a store could not read are never overwritten: before the store writes again, the
// unreadable text is copied to a key derived from the store's key,
//   "<store key>:kept-aside:<ISO time>"           (and "-2", "-3", ... should that key be taken)
// in the same storage the value came from. The ":" keeps these keys outside the "<store key>/"
// range that holds a partitioned store's parts.

export function keptAsideKey(key: string, at: Date, attempt = 1): string {
  const base = `${key}:kept-aside:${at.toISOString()}`;
  return attempt <= 1 ? base : `${base}-${attempt}`;
}

// What the user is told when something was set aside.
export function keptAsideMessage(label: string, derivedKey: string): string {
  return `Some saved ${label} could not be read. Velmora kept the unreadable data under "${derivedKey}" and started with everything it could read.`;
}
