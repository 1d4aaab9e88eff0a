// What the "@" completion offers and what the hover box says about a bracketed reference or citation.
import { bibReferences, type BibReference } from './bibliography';
import { collectLabels } from './labels';

export type CandidateKind = 'bib' | 'fig' | 'tbl' | 'eq' | 'hint';

export interface Candidate {
  kind: CandidateKind;
  id: string;
  label: string;
  detail: string;
  /** Replaces the typed text from the "@" to the cursor. */
  insert: string;
}

export interface HoverResult {
  kind: string;
  id: string;
  detail: string;
  from: number;
  to: number;
}

const HINTS: Candidate[] = [
  { kind: 'hint', id: '', label: '@bib...', detail: '引用文献', insert: '@bib' },
  { kind: 'hint', id: '', label: '@fig...', detail: '引用图片', insert: '@fig' },
  { kind: 'hint', id: '', label: '@tbl...', detail: '引用表格', insert: '@tbl' },
  { kind: 'hint', id: '', label: '@eq...', detail: '引用公式', insert: '@eq' },
];

const lower = (value: string | undefined | null) => (value ?? '').toLowerCase();

// Both sides are compared in lower case: the typed filter is lowered, so mixed-case captions and alt
// texts would otherwise never match what was typed.
const contains = (filter: string, ...values: (string | undefined)[]) => values.some((v) => lower(v).includes(filter));

function bibCandidates(filter: string): Candidate[] {
  return bibReferences
    .get()
    .filter((b: BibReference) => contains(filter, b.title, b.author, b.id))
    .map((b): Candidate => ({
      kind: 'bib',
      id: b.id,
      label: b.title || b.id,
      detail: b.journal || '',
      insert: `[@${b.id}]`,
    }));
}

/** Candidates for the typed text from "@" to the cursor, in the order of their source. */
export function referenceCandidates(text: string, typed: string): Candidate[] {
  const typedLower = typed.toLowerCase();
  const filterFrom = (start: number) => typed.slice(start).trim().toLowerCase();
  if (typedLower.startsWith('@bib')) return bibCandidates(filterFrom(4));
  if (typedLower.startsWith('@fig')) {
    const filter = filterFrom(4);
    return collectLabels(text)
      .figs.filter((f) => contains(filter, f.alt, f.id))
      .map((f): Candidate => ({ kind: 'fig', id: f.id, label: f.alt || f.id, detail: '图', insert: `@fig:${f.id}` }));
  }
  if (typedLower.startsWith('@tbl')) {
    const filter = filterFrom(4);
    return collectLabels(text)
      .tbls.filter((t) => contains(filter, t.caption, t.id))
      .map((t): Candidate => ({
        kind: 'tbl',
        id: t.id,
        label: t.caption || t.id,
        detail: '表',
        insert: `@tbl:${t.id}`,
      }));
  }
  if (typedLower.startsWith('@eq')) {
    const filter = filterFrom(3);
    return collectLabels(text)
      .eqs.filter((e) => contains(filter, e.id))
      .map((e): Candidate => ({ kind: 'eq', id: e.id, label: e.id, detail: '式', insert: `@eq:${e.id}` }));
  }
  return typed === '@' ? HINTS.map((h) => ({ ...h })) : [];
}

const CROSS_REFERENCE = /^\[@(fig|tbl|eq|sq)\s*:\s*([^\]]+)\]$/i;
const CITATION = /^\[@([^\]]+)\]$/;

function crossReferenceDetail(text: string, kind: string, id: string): string {
  const same = (other: string) => other.toLowerCase() === id.toLowerCase();
  if (kind === 'fig') return collectLabels(text).figs.find((f) => same(f.id))?.alt ?? '';
  if (kind === 'tbl') return collectLabels(text).tbls.find((t) => same(t.id))?.caption ?? '';
  return id;
}

function citationDetail(id: string): string {
  const entry = bibReferences.get().find((b) => lower(b.id) === id.toLowerCase());
  if (!entry) return '';
  return (entry.title || '') + (entry.journal ? ` · ${entry.journal}` : '');
}

/** The bracketed reference or citation around a position of the text, or null. */
export function referenceAt(text: string, position: number): HoverResult | null {
  const from = text.lastIndexOf('[@', position);
  if (from < 0) return null;
  const close = text.indexOf(']', from);
  if (close < 0 || close < position) return null;
  const bracketed = text.slice(from, close + 1);
  const to = close + 1;
  const cross = CROSS_REFERENCE.exec(bracketed);
  if (cross) {
    const kind = cross[1].toLowerCase();
    const id = cross[2].trim();
    return { kind, id, detail: crossReferenceDetail(text, kind, id), from, to };
  }
  const citation = CITATION.exec(bracketed);
  if (!citation) return null;
  const id = citation[1].trim();
  return { kind: 'bib', id, detail: citationDetail(id), from, to };
}
