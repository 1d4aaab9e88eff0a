import { describe, expect, it } from 'vitest';
import { cleanRecognizedText, recognizedTextOf } from './recognition';

describe('cleanRecognizedText', () => {
  it.each([
    ['x = 1 . 5', 'x = 1.5'],
    ['3 .14', '3.14'],
    ['1 2 3', '123'],
    ['a  b\n\nc', 'abc'],
    ['1\n\n\ny', '1 y'],
    ['\\sin x', '\\sinx'],
    ['$x^2$', '$x^2$'],
    ['E =  mc^2', 'E = mc^2'],
    ['中\u3000\u3000文', '中 文'],
  ])('%j becomes %j', (input, expected) => {
    expect(cleanRecognizedText(input)).toBe(expected);
  });

  it('returns an empty value unchanged', () => {
    expect(cleanRecognizedText('')).toBe('');
    expect(cleanRecognizedText(null)).toBe(null);
  });
});

describe('recognizedTextOf', () => {
  it.each([
    ['a success gives its results', '{"status_code":200,"results":"$x^2$"}', '$x^2$'],
    ['the status may be text', '{"status_code":"200","results":"y"}', 'y'],
    ['a success without results gives nothing', '{"status_code":200}', ''],
    ['otherwise latex comes first', '{"latex":"\\\\alpha","text":"t","results":"r"}', '\\alpha'],
    ['then text', '{"text":"t","results":"r"}', 't'],
    ['then results', '{"status_code":500,"results":"r"}', 'r'],
    ['else the object as JSON', '{"detail":"boom"}', '{"detail":"boom"}'],
    ['a reply that is not JSON is the text', 'plain x', 'plain x'],
    ['a JSON number is its text', '42', '42'],
    ['JSON null is nothing', 'null', ''],
  ])('%s', (_name, reply, expected) => {
    expect(recognizedTextOf(reply)).toBe(expected);
  });
});
