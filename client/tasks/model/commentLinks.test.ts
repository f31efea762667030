import { describe, expect, it } from 'vitest';
import { safeWebAddress, splitLinks } from './commentLinks';

const link = (text: string) => ({ kind: 'link', text, href: text });
const text = (value: string) => ({ kind: 'text', text: value });

describe('links in a comment', () => {
  it.each([
    {
      name: 'a full stop after an address stays text',
      body: 'see https://x.org/a.',
      segments: [text('see '), link('https://x.org/a'), text('.')],
    },
    {
      name: 'an Arabic comma and an ellipsis are trimmed',
      body: 'https://x.org/a،… بعد',
      segments: [link('https://x.org/a'), text('،… بعد')],
    },
    {
      name: 'a balanced pair keeps its closing bracket',
      body: '(see https://x.org/a_(b))',
      segments: [text('(see '), link('https://x.org/a_(b)'), text(')')],
    },
    {
      name: 'an address inside brackets leaves the closing one',
      body: '(https://x.org)',
      segments: [text('('), link('https://x.org'), text(')')],
    },
    { name: 'a square bracket after punctuation', body: '[https://x.org/p].', segments: [text('['), link('https://x.org/p'), text('].')] },
    { name: 'the scheme in capitals', body: 'HTTPS://X.ORG/Path', segments: [link('HTTPS://X.ORG/Path')] },
    {
      name: 'two addresses and the text after the last',
      body: 'http://a.io and https://b.io/x?y=1 ok',
      segments: [link('http://a.io'), text(' and '), link('https://b.io/x?y=1'), text(' ok')],
    },
    {
      name: 'quotes and angle brackets end an address',
      body: '<https://x.org/a>"',
      segments: [text('<'), link('https://x.org/a'), text('>"')],
    },
    {
      name: 'another scheme stays text',
      body: 'javascript:alert(1) ftp://x.org data:text/html,hi',
      segments: [text('javascript:alert(1) ftp://x.org data:text/html,hi')],
    },
    { name: 'a scheme without a host stays text', body: 'http://. and https://:80', segments: [text('http://. and https://:80')] },
    { name: 'text without links is one segment, line breaks kept', body: 'one\ntwo', segments: [text('one\ntwo')] },
  ])('$name', ({ body, segments }) => {
    expect(splitLinks(body)).toEqual(segments);
  });

  it('accepts only absolute http and https addresses with a host', () => {
    expect(safeWebAddress('https://example.com/x')).toBe('https://example.com/x');
    expect(safeWebAddress('javascript:alert(1)')).toBeNull();
    expect(safeWebAddress('file:///etc/passwd')).toBeNull();
    expect(safeWebAddress('/relative')).toBeNull();
  });
});
