// Types of scripts/page_imports.mjs, for the page's module-graph test.
export interface PageImport {
  specifier: string;
  line: number;
}
export interface UnreadableImport {
  line: number;
  form: string;
}
export function page_imports(file_name: string, text: string): { found: PageImport[]; unreadable: UnreadableImport[] };
