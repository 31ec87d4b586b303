// The one reader of the page's imports, shared by scripts/check-page-layers and the page's own
// module-graph test. It reads a file as the bundler does: comments, strings, template texts and
// regular expressions are told apart (so "/*" inside a regular expression starts no comment), and
// every import form is found, spelt over any number of lines: import ... from, import type,
// export ... from, a bare import '...', a dynamic import(), import.meta.glob('...') (one pattern or
// a list), new URL('...', import.meta.url) (how workers are loaded), and a stylesheet's @import
// with a quoted or an unquoted url(...). A form whose target is not written out as a plain text
// (an import() of a variable, a glob of a computed pattern) is answered as unreadable, so that a
// check can fail on it rather than pass what it could not follow.

// Words after which a "/" begins a regular expression rather than a division.
const BEFORE_EXPRESSION = new Set(['return', 'typeof', 'instanceof', 'in', 'of', 'new', 'delete', 'void', 'throw',
  'case', 'do', 'else', 'yield', 'await']);

/** The tokens of a script: names, punctuation and texts (a template without substitutions is a text). */
function tokens(text) {
  const found = [];
  let line = 1;
  let i = 0;
  // Open template texts: the brace depth at which each one's current substitution closes.
  const templates = [];
  let depth = 0;
  const push = (type, value, at) => found.push({ type, value, line: at });
  const last = () => found[found.length - 1];
  const expression_may_start = () => {
    const previous = last();
    if (previous === undefined) return true;
    if (previous.type === 'text' || previous.type === 'template' || previous.type === 'number') return false;
    if (previous.type === 'name') return BEFORE_EXPRESSION.has(previous.value);
    return ![')', ']', '}'].includes(previous.value);
  };
  // Reads a template's text from `start` (just after "`" or "}") to its end or its next "${".
  const template_from = (start, at) => {
    let j = start;
    let value = '';
    while (j < text.length && text[j] !== '`' && !(text[j] === '$' && text[j + 1] === '{')) {
      if (text[j] === '\\') {
        value += text[j + 1] ?? '';
        j += 2;
        continue;
      }
      if (text[j] === '\n') line += 1;
      value += text[j];
      j += 1;
    }
    if (text[j] === '`') {
      push('template', value, at);
      return j + 1;
    }
    push('template-open', value, at);
    templates.push(depth);
    depth += 1;
    return j + 2;
  };
  while (i < text.length) {
    const c = text[i];
    const next = text[i + 1];
    if (c === '\n') {
      line += 1;
      i += 1;
    } else if (c === ' ' || c === '\t' || c === '\r' || c === '\f' || c === '\v') {
      i += 1;
    } else if (c === '/' && next === '/') {
      while (i < text.length && text[i] !== '\n') i += 1;
    } else if (c === '/' && next === '*') {
      const end = text.indexOf('*/', i + 2);
      const stop = end < 0 ? text.length : end + 2;
      for (let j = i; j < stop; j += 1) if (text[j] === '\n') line += 1;
      i = stop;
    } else if (c === '"' || c === "'") {
      let j = i + 1;
      let value = '';
      while (j < text.length && text[j] !== c && text[j] !== '\n') {
        if (text[j] === '\\') {
          value += text[j + 1] ?? '';
          j += 2;
        } else {
          value += text[j];
          j += 1;
        }
      }
      push('text', value, line);
      i = j + 1;
    } else if (c === '`') {
      i = template_from(i + 1, line);
    } else if (c === '}' && templates.length > 0 && depth - 1 === templates[templates.length - 1]) {
      templates.pop();
      depth -= 1;
      i = template_from(i + 1, line);
    } else if (c === '/' && expression_may_start()) {
      // A regular expression: up to the "/" that is neither escaped nor inside a class, on one line.
      let j = i + 1;
      let in_class = false;
      while (j < text.length && text[j] !== '\n' && (in_class || text[j] !== '/')) {
        if (text[j] === '\\') j += 1;
        else if (text[j] === '[') in_class = true;
        else if (text[j] === ']') in_class = false;
        j += 1;
      }
      if (text[j] === '/') {
        j += 1;
        while (j < text.length && /[A-Za-z]/.test(text[j])) j += 1;
        push('regex', text.slice(i, j), line);
        i = j;
      } else {
        push('punct', c, line); // not a regular expression after all (JSX's "</", say)
        i += 1;
      }
    } else if (/[A-Za-z_$\u0080-\uffff]/.test(c)) {
      let j = i + 1;
      while (j < text.length && /[\w$\u0080-\uffff]/.test(text[j])) j += 1;
      push('name', text.slice(i, j), line);
      i = j;
    } else if (/[0-9]/.test(c)) {
      let j = i + 1;
      while (j < text.length && /[\w.]/.test(text[j])) j += 1;
      push('number', text.slice(i, j), line);
      i = j;
    } else {
      if (c === '{') depth += 1;
      if (c === '}') depth -= 1;
      if (c === '?' && next === '.') {
        push('punct', '?.', line);
        i += 2;
        continue;
      }
      push('punct', c, line);
      i += 1;
    }
  }
  return found;
}

const is = (token, type, value) => token !== undefined && token.type === type && (value === undefined || token.value === value);
const plain_text = (token) => token !== undefined && (token.type === 'text' || token.type === 'template');

/** The imports of a script's text: { found: [{ specifier, line }], unreadable: [{ line, form }] }. */
function script_imports(text) {
  const list = tokens(text);
  const found = [];
  const unreadable = [];
  const at = (k) => list[k];
  // The index of the "from" that ends an import or export clause starting at k, or -1 when the
  // statement ends first (a local export list).
  const from_of = (k) => {
    let braces = 0;
    for (let j = k; j < list.length && j < k + 10000; j += 1) {
      const token = list[j];
      if (is(token, 'punct', '{')) braces += 1;
      else if (is(token, 'punct', '}')) braces -= 1;
      if (braces < 0) return -1;
      if (braces === 0 && is(token, 'punct', ';')) return -1;
      if (braces === 0 && is(token, 'name', 'from') && j > k && !is(list[j - 1], 'punct', '.')) return j;
      if (braces === 0 && j > k && (is(token, 'name', 'import') || is(token, 'name', 'export'))) return -1;
    }
    return -1;
  };
  for (let k = 0; k < list.length; k += 1) {
    const token = list[k];
    if (token.type !== 'name') continue;
    const before = at(k - 1);
    if (is(before, 'punct', '.') || is(before, 'punct', '?.')) continue; // a property of that name
    if (token.value === 'import') {
      const after = at(k + 1);
      if (is(after, 'punct', '(')) {
        if (plain_text(at(k + 2)) && (is(at(k + 3), 'punct', ')') || is(at(k + 3), 'punct', ','))) {
          found.push({ specifier: at(k + 2).value, line: at(k + 2).line });
        } else {
          unreadable.push({ line: token.line, form: 'import() of a target not written out' });
        }
      } else if (is(after, 'punct', '.')) {
        if (!is(at(k + 2), 'name', 'meta') || !is(at(k + 3), 'punct', '.')) continue;
        const member = at(k + 4);
        if (!is(member, 'name') || !member.value.startsWith('glob')) continue; // import.meta.url, .env, .hot
        let j = k + 5;
        if (!is(at(j), 'punct', '(')) {
          unreadable.push({ line: token.line, form: `import.meta.${member.value} not called` });
          continue;
        }
        j += 1;
        const patterns = [];
        let readable = true;
        if (plain_text(at(j))) {
          patterns.push(at(j));
          j += 1;
        } else if (is(at(j), 'punct', '[')) {
          j += 1;
          while (plain_text(at(j))) {
            patterns.push(at(j));
            j += 1;
            if (is(at(j), 'punct', ',')) j += 1;
          }
          readable = is(at(j), 'punct', ']');
          j += 1;
        } else {
          readable = false;
        }
        readable = readable && patterns.length > 0 && (is(at(j), 'punct', ')') || is(at(j), 'punct', ','));
        if (!readable) {
          unreadable.push({ line: token.line, form: `import.meta.${member.value}() of a pattern not written out` });
          continue;
        }
        for (const pattern of patterns) {
          found.push({ specifier: pattern.value.replace(/^!/, ''), line: pattern.line });
        }
      } else if (plain_text(after)) {
        found.push({ specifier: after.value, line: after.line });
      } else {
        const from = from_of(k + 1);
        if (from >= 0 && plain_text(at(from + 1))) found.push({ specifier: at(from + 1).value, line: at(from + 1).line });
        else unreadable.push({ line: token.line, form: 'an import statement without a written target' });
      }
    } else if (token.value === 'export') {
      let j = k + 1;
      if (is(at(j), 'name', 'type')) j += 1;
      if (!is(at(j), 'punct', '*') && !is(at(j), 'punct', '{')) continue; // export const, function, default...
      const from = from_of(j);
      if (from >= 0) {
        if (plain_text(at(from + 1))) found.push({ specifier: at(from + 1).value, line: at(from + 1).line });
        else unreadable.push({ line: token.line, form: 'an export ... from without a written target' });
      } else if (is(at(j), 'punct', '*')) {
        unreadable.push({ line: token.line, form: 'export * without a written target' });
      }
    } else if (token.value === 'new' && is(at(k + 1), 'name', 'URL') && is(at(k + 2), 'punct', '(')) {
      // new URL(target, import.meta.url): the target is a file of the page.
      let j = k + 3;
      let parens = 1;
      let by_module = false;
      for (; j < list.length && parens > 0; j += 1) {
        if (is(list[j], 'punct', '(')) parens += 1;
        else if (is(list[j], 'punct', ')')) parens -= 1;
        else if (is(list[j], 'name', 'import') && is(list[j + 1], 'punct', '.') && is(list[j + 2], 'name', 'meta')) {
          by_module = true;
        }
      }
      if (!by_module) continue;
      if (plain_text(at(k + 3)) && is(at(k + 4), 'punct', ',')) found.push({ specifier: at(k + 3).value, line: at(k + 3).line });
      else unreadable.push({ line: token.line, form: 'new URL(..., import.meta.url) of a target not written out' });
    }
  }
  return { found, unreadable };
}

/** The imports of a stylesheet's text: every @import, quoted or in url(...) with or without quotes. */
function style_imports(text) {
  const found = [];
  const unreadable = [];
  const line_of = (index) => text.slice(0, index).split('\n').length;
  // Comments blanked, line breaks kept.
  const plain = text.replace(/\/\*[\s\S]*?(?:\*\/|$)/g, (comment) => comment.replace(/[^\n]/g, ' '));
  for (const match of plain.matchAll(/@import\b/gi)) {
    const rest = plain.slice(match.index + match[0].length);
    const target = /^\s*(?:(['"])([^'"\n]*)\1|url\(\s*(?:(['"])([^'"\n]*)\3|([^'"()\s]+))\s*\))/i.exec(rest);
    const specifier = target?.[2] ?? target?.[4] ?? target?.[5];
    if (specifier === undefined || specifier === '') {
      unreadable.push({ line: line_of(match.index), form: '@import without a written target' });
    } else {
      found.push({ specifier, line: line_of(match.index) });
    }
  }
  return { found, unreadable };
}

/** The imports of one file of the page, read by its kind (a stylesheet or a script). */
export function page_imports(file_name, text) {
  return /\.css$/i.test(file_name) ? style_imports(text) : script_imports(text);
}
