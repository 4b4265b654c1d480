import { describe, expect, it } from 'vitest';
import { isBlank, isPlainObject } from './values';

describe('isBlank', () => {
  it.each([
    ['', true],
    ['   ', true],
    ['\t\n\r', true],
    ['\u00a0\u2003', true],
    [' a ', false],
    ['0', false],
    ['false', false],
    [undefined, true],
    [null, true],
    [0, true],
    [42, true],
    [false, true],
    [{}, true],
    [['a'], true],
  ])('isBlank(%j) is %s', (value, blank) => {
    expect(isBlank(value)).toBe(blank);
  });
});

describe('isPlainObject', () => {
  class Thing {
    field = 1;
  }
  it.each([
    [{}, true],
    [{ a: 1 }, true],
    [Object.create(null), true],
    [new Thing(), true],
    [new Date(0), true],
    [null, false],
    [undefined, false],
    [[], false],
    [[1, 2], false],
    ['text', false],
    [1, false],
    [true, false],
    [() => 1, false],
  ])('isPlainObject(%o) is %s', (value, plain) => {
    expect(isPlainObject(value)).toBe(plain);
  });
});
