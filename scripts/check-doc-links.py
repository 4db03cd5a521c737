#!/usr/bin/env python3
"""Checks every relative link and image in README.md and docs/*.md of the
source tree given (the current folder by default): the file it names exists,
and an anchor (#...) names a heading of the Markdown page it points into, as
GitHub makes anchors from headings. Links in code are not links; links to
other sites are not checked. Prints each broken link and a count; the status
is 1 when any is broken."""
import os, re, sys, glob
root = sys.argv[1] if len(sys.argv) > 1 else '.'
pages = [os.path.join(root, 'README.md')] + sorted(glob.glob(os.path.join(root, 'docs', '*.md')))

def anchors(path):
    out, seen, fence = set(), {}, False
    for line in open(path, encoding='utf-8'):
        if line.lstrip().startswith('```'):
            fence = not fence
            continue
        m = None if fence else re.match(r'(#{1,6})\s+(.*?)\s*#*\s*$', line)
        if not m:
            continue
        text = re.sub(r'\[([^\]]*)\]\([^)]*\)', r'\1', m.group(2))
        slug = re.sub(r'[^\w\- ]', '', text.strip().lower()).replace(' ', '-')
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        out.add(slug if n == 0 else f'{slug}-{n}')
    return out

bad = 0
count = 0
for page in pages:
    text = open(page, encoding='utf-8').read()
    # Drop fenced code blocks and inline code: links there are not links.
    body = re.sub(r'```.*?```', '', text, flags=re.S)
    body = re.sub(r'`[^`\n]*`', '', body)
    for m in re.finditer(r'!?\[[^\]]*\]\(([^)\s]+)\)', body):
        target = m.group(1)
        if re.match(r'[a-z]+:', target):
            continue
        count += 1
        path, _, frag = target.partition('#')
        dest = os.path.normpath(os.path.join(os.path.dirname(page), path)) if path else page
        if not os.path.exists(dest):
            print(f'{page}: {target}: no such file'); bad += 1; continue
        if frag:
            if not dest.endswith('.md'):
                print(f'{page}: {target}: anchor into a non-Markdown file'); bad += 1
            elif frag not in anchors(dest):
                print(f'{page}: {target}: no heading #{frag}'); bad += 1
print(f'{count} links checked, {bad} broken')
sys.exit(1 if bad else 0)
