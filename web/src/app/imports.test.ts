import { readFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join, normalize, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';
import { page_imports } from '../../../scripts/page_imports.mjs';

// The page root loads the screens (some of them lazily); the screens read the page state through
// its own small module. A screen that imported the root again would tie every screen into one
// loop with it, so these checks keep the module graph one-way.

const src = normalize(join(dirname(fileURLToPath(import.meta.url)), '..'));

function source_files(folder: string): string[] {
  return readdirSync(folder).flatMap((name) => {
    const path = join(folder, name);
    if (statSync(path).isDirectory()) return source_files(path);
    return /\.tsx?$/.test(name) && !/\.test\.tsx?$/.test(name) ? [path] : [];
  });
}

const files = new Set(source_files(src));

function resolve(from: string, specifier: string): string | null {
  if (!specifier.startsWith('.')) return null;
  const base = normalize(join(dirname(from), specifier));
  for (const candidate of [`${base}.ts`, `${base}.tsx`, join(base, 'index.ts'), join(base, 'index.tsx'), base]) {
    if (files.has(candidate)) return candidate;
  }
  return null;
}

const name = (file: string) => relative(src, file);
const unreadable: string[] = [];

/** Every module a file reaches, read as the layer check reads it (one reader for both). */
function imports_of(file: string): string[] {
  const read = page_imports(file, readFileSync(file, 'utf8'));
  for (const { line, form } of read.unreadable) unreadable.push(`${name(file)}:${line}: ${form}`);
  return read.found.map(({ specifier }) => resolve(file, specifier)).filter((target): target is string => target !== null);
}

const graph = new Map([...files].map((file) => [file, imports_of(file)]));

/** The files that lie on an import loop (strongly connected groups of more than one file). */
function files_on_loops(): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const groups: string[][] = [];
  let counter = 0;
  const visit = (file: string) => {
    index.set(file, counter);
    low.set(file, counter);
    counter += 1;
    stack.push(file);
    onStack.add(file);
    for (const next of graph.get(file) ?? []) {
      if (!index.has(next)) {
        visit(next);
        low.set(file, Math.min(low.get(file)!, low.get(next)!));
      } else if (onStack.has(next)) {
        low.set(file, Math.min(low.get(file)!, index.get(next)!));
      }
    }
    if (low.get(file) === index.get(file)) {
      const group: string[] = [];
      let member: string;
      do {
        member = stack.pop()!;
        onStack.delete(member);
        group.push(name(member));
      } while (member !== file);
      if (group.length > 1) groups.push(group.sort());
    }
  };
  for (const file of graph.keys()) if (!index.has(file)) visit(file);
  return groups;
}

describe('page module graph', () => {
  it('reads every import of the page', () => {
    expect(unreadable).toEqual([]);
  });

  it('only the entry imports the page root', () => {
    const root = join(src, 'app', 'PageRoot.tsx');
    const importers = [...graph].filter(([, targets]) => targets.includes(root)).map(([file]) => name(file));
    expect(importers).toEqual(['main.tsx']);
  });

  it('no import loop passes through the app folder', () => {
    const loops = files_on_loops().filter((group) => group.some((file) => file.startsWith('app/')));
    expect(loops).toEqual([]);
  });
});
