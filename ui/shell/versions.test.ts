import { describe, expect, it } from 'vitest';
import { compareVersions, parseVersion } from './versions';

describe('compareVersions', () => {
  it.each<[string, string, -1 | 0 | 1]>([
    ['v1.2', '1.2.0', 0],
    ['V1.2.0', '1.2', 0],
    ['  1.2.3  ', '1.2.3', 0],
    ['1.2.3+build7', '1.2.3', 0],
    ['1.2.3-rc.1+build.5', '1.2.3-rc.1', 0],
    ['1.10.0', '1.9.9', 1],
    ['1.9.9', '1.10.0', -1],
    ['1.2.3.1', '1.2.3', 1],
    ['1.2.3.0', '1.2.3', 0],
    ['2', '1.99.99', 1],
    ['1.0.0', '1.0.0-rc.1', 1],
    ['1.0.0-rc.1', '1.0.0', -1],
    ['1.0.0-alpha', '1.0.0-alpha.1', -1],
    ['1.0.0-alpha.1', '1.0.0-alpha.beta', -1],
    ['1.0.0-alpha.beta', '1.0.0-beta', -1],
    ['1.0.0-beta.2', '1.0.0-beta.11', -1],
    ['1.0.0-beta.11', '1.0.0-rc.1', -1],
    ['1.0.0-RC.1', '1.0.0-rc.1', 0],
    ['1.2a.0', '1.0.0', 0],
    ['1..3', '1.0.3', 0],
    ['', '0.0.0', 0],
    ['1.0.0-', '1.0.0', 0],
    ['1.0.0-a..b', '1.0.0-a.b', 0],
    ['1.0.0-B', '1.0.0-a', 1],
    ['v0.1.4', '0.1.3', 1],
    ['12345678901234567890.0', '12345678901234567889.0', 1],
    ['1.0.0-99999999999999999999', '1.0.0-99999999999999999998', 1],
  ])('%s against %s gives %s', (a, b, expected) => {
    expect(compareVersions(a, b)).toBe(expected);
    expect(compareVersions(b, a)).toBe(-expected || 0);
  });
});

describe('parseVersion', () => {
  it.each([
    ['1', { core: [1n, 0n, 0n], preRelease: null }],
    ['1.2.3.4', { core: [1n, 2n, 3n, 4n], preRelease: null }],
    ['v2.0-beta.2.x', { core: [2n, 0n, 0n], preRelease: [{ numeric: false, value: 'beta' }, { numeric: true, value: 2n }, { numeric: false, value: 'x' }] }],
    ['1.0.0-rc-1', { core: [1n, 0n, 0n], preRelease: [{ numeric: false, value: 'rc-1' }] }],
  ])('%s', (text, expected) => {
    expect(parseVersion(text)).toEqual(expected);
  });
});
