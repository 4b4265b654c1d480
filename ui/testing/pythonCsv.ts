// Test support: reads a CSV text with Python's csv module, the reader spreadsheets' behaviour is
// usually checked against, and returns its rows.
import { execFileSync } from 'node:child_process';

const READER = [
  'import csv, io, json, sys',
  "text = io.TextIOWrapper(sys.stdin.buffer, encoding='utf-8-sig', newline='')",
  'json.dump(list(csv.reader(text)), sys.stdout)',
].join('\n');

export function readWithPythonCsv(text: string): string[][] {
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', READER], { input: Buffer.from(text, 'utf8') }).toString('utf8')) as string[][];
}
