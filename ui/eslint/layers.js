// The UI's layering, checked on every import between the top folders of src/. A folder may import
// itself and the folders listed for it; `app` (start-up wiring) and src/main.tsx may import all.
//   platform    the shell bridge, web storage, timing marks: knows nothing of the product
//   foundation  request core, catalogue, frame, scope, tables: sees the session only through
//               the port the app wires in
//   identity    sign-in, session, single sign-on
//   page folders (campaigns, optimization, reporting, …) build on the foundation only, never on
//               each other or on identity
import path from 'node:path';

const PAGES = ['campaigns', 'optimization', 'reporting'];

export const ALLOWED = {
  platform: [],
  foundation: ['platform'],
  identity: ['platform', 'foundation'],
  ...Object.fromEntries(PAGES.map((page) => [page, ['platform', 'foundation']])),
};

/** The top folder of src/ that a file belongs to, or null outside src/ and for src/ itself. */
function layerOf(file, srcDir) {
  const relative = path.relative(srcDir, file);
  if (relative.startsWith('..') || path.isAbsolute(relative)) return null;
  const parts = relative.split(path.sep);
  return parts.length > 1 ? parts[0] : null;
}

const rule = {
  meta: {
    type: 'problem',
    docs: { description: 'keeps imports between the UI layers pointing downwards' },
    messages: {
      crossing: '{{from}} may not import {{to}} (allowed: {{allowed}}).',
    },
    schema: [],
  },
  create(context) {
    const file = context.filename;
    const srcDir = path.join(context.cwd, 'src');
    const from = layerOf(file, srcDir);
    const allowed = from && ALLOWED[from];
    if (!allowed) return {};
    const check = (node) => {
      const source = node?.value;
      if (typeof source !== 'string' || !source.startsWith('.')) return;
      const to = layerOf(path.resolve(path.dirname(file), source), srcDir);
      if (!to || to === from || allowed.includes(to)) return;
      context.report({
        node,
        messageId: 'crossing',
        data: { from, to, allowed: allowed.join(', ') || 'nothing' },
      });
    };
    return {
      ImportDeclaration: (node) => check(node.source),
      ExportNamedDeclaration: (node) => check(node.source),
      ExportAllDeclaration: (node) => check(node.source),
      ImportExpression: (node) => check(node.source),
    };
  },
};

export default { rules: { 'import-direction': rule } };
