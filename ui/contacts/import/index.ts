export { HEADING_ALIASES, normalizeHeading, fieldOfHeading, columnsOfHeadings, rowOfCells } from './headings';
export type { ImportField, ColumnMap } from './headings';
export {
  readContactCsv,
  isCsvFileName,
  detectDelimiter,
  nextTask,
  NOT_A_CSV_FILE,
  NO_CONTACT_ROWS,
  NO_EMAIL_COLUMN,
  UNREADABLE_CSV,
} from './csvParse';
export type { CsvReadOutcome, CsvReadOptions } from './csvParse';
export { decodeCsvBytes, encodingLabel } from './csvDecode';
export type { CsvEncoding, DecodedCsv } from './csvDecode';
export { summarizeCsvRows } from './summary';
export type { CsvRowSummary } from './summary';
export { readPastedAddresses, pasteImportTotals, isPastedAddress, SHOWN_INVALID_ENTRIES } from './paste';
export type { PastedAddresses, InvalidEntry } from './paste';
export { createListNamed, LIST_NAME_NEEDED, LIST_NOT_CREATED, IMPORT_LIST_DESCRIPTION } from './newList';
export type { CreateListHandler, NewListOutcome } from './newList';
