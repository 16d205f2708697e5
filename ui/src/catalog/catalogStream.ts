import type { LocalPack } from './types';

// The catalog's usual beginning, up to its list of packs; JSON's own white space only.
const HEAD = /^[ \t\n\r]*\{[ \t\n\r]*"packs"[ \t\n\r]*:[ \t\n\r]*$/;
// A longer beginning without a list is not the usual shape.
const HEAD_LIMIT = 1024;
const SPACE = /[ \t\n\r]/;
// A whole string (a backslash escapes the character after it), a bracket, or the quotation mark
// of a string whose end has not arrived yet.
const TOKEN = /"[^"\\]*(?:\\[\s\S][^"\\]*)*"|[{}[\]]|"/g;

/**
 * Reads a catalog's JSON text ({"packs": [pack, …]}) as it arrives, piece after piece in order,
 * and hands over each pack as soon as its text is complete, parsed on its own. So the whole text is
 * never held at once, nor the whole parsed catalog: a caller that keeps only part of each pack
 * lets the rest go pack by pack. A text of another shape (a catalog with other members before the
 * packs) is kept whole and parsed at the end; a text that is not a catalog fails.
 */
export class CatalogStream {
  private text = '';
  private at = 0;
  private stage: 'head' | 'first' | 'comma' | 'element' | 'tail' | 'done' = 'head';
  private whole: string[] | null = null;

  constructor(private readonly take: (pack: LocalPack) => void) {}

  push(piece: string): void {
    if (this.whole) {
      this.whole.push(piece);
      return;
    }
    // The unread rest is copied along with the new piece into one flat string (which a join makes,
    // while + makes a pair that each later slice would copy whole), so the text read before can go.
    this.text = [this.text.slice(this.at), piece].join('');
    this.at = 0;
    this.scan();
  }

  /** Ends the text; throws when it is not a whole catalog. */
  end(): void {
    if (this.whole) {
      const catalog = JSON.parse(this.whole.join('')) as { packs?: unknown };
      this.whole = null;
      if (!Array.isArray(catalog.packs)) throw new SyntaxError('The catalog has no list of packs');
      for (const pack of catalog.packs as LocalPack[]) this.take(pack);
      return;
    }
    this.skipSpace();
    if (this.stage !== 'done' || this.at < this.text.length) throw new SyntaxError('The catalog text is cut short or runs on');
  }

  private scan() {
    for (;;) {
      if (this.stage === 'head') {
        const open = this.text.indexOf('[');
        if (open < 0 && this.text.length <= HEAD_LIMIT) return;
        if (open < 0 || !HEAD.test(this.text.slice(0, open))) {
          this.whole = [this.text];
          this.text = '';
          return;
        }
        this.at = open + 1;
        this.stage = 'first';
        continue;
      }
      this.skipSpace();
      if (this.at >= this.text.length) return;
      const next = this.text[this.at];
      switch (this.stage) {
        case 'first':
        case 'comma':
          if (next === ']') this.stage = 'tail';
          else if (this.stage === 'comma' && next === ',') this.stage = 'element';
          else if (this.stage === 'first') {
            this.stage = 'element';
            continue;
          } else throw new SyntaxError(`Unexpected ${next} in the list of packs`);
          this.at++;
          continue;
        case 'element': {
          if (next !== '{') throw new SyntaxError(`Unexpected ${next} in the list of packs`);
          const end = this.objectEnd(this.at);
          if (end < 0) return;
          this.take(JSON.parse(this.text.slice(this.at, end)) as LocalPack);
          this.at = end;
          this.stage = 'comma';
          continue;
        }
        case 'tail':
          if (next !== '}') throw new SyntaxError(`Unexpected ${next} after the list of packs`);
          this.at++;
          this.stage = 'done';
          continue;
        case 'done':
          throw new SyntaxError('The catalog text runs on');
      }
    }
  }

  private skipSpace() {
    while (this.at < this.text.length && SPACE.test(this.text[this.at])) this.at++;
  }

  // Where the object that begins at `start` ends (just after its closing brace), or -1 when its
  // text has not all arrived. Brackets inside strings do not count. A regular expression finds
  // them: it runs through long strings many times faster than a loop over the characters.
  private objectEnd(start: number): number {
    const text = this.text;
    let depth = 0;
    TOKEN.lastIndex = start;
    for (let found = TOKEN.exec(text); found; found = TOKEN.exec(text)) {
      const token = found[0];
      if (token === '"') return -1;
      if (token === '{' || token === '[') depth++;
      else if ((token === '}' || token === ']') && --depth === 0) return found.index + 1;
    }
    return -1;
  }
}
