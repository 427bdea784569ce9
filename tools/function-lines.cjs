// The outermost functions of JavaScript files, as the parser sees them:
//
//   node tools/function-lines.cjs FILE...
//
// prints one JSON line per file, {"file", "functions": [{"name", "first",
// "last"}]} or {"file", "error"} for a file that does not parse. A function
// inside another is part of it and is not listed on its own; a function
// called where it stands at the top of a file is the file's module scope,
// and the functions in it are listed instead. The parser is
// Debian's node-acorn, or an acorn that node finds by itself.
'use strict';
const fs = require('node:fs');

function loadAcorn() {
  try {
    return require('acorn');
  } catch {
    return require('/usr/share/nodejs/acorn');
  }
}

const FUNCTIONS = new Set(['FunctionDeclaration', 'FunctionExpression', 'ArrowFunctionExpression']);

// The name a reader knows the function by: its own, the method, property
// or variable it is the value of, or "a function" when it has none.
function nameOf(node, holder) {
  if (node.id) return node.id.name;
  if (holder && holder.key) return holder.key.name ?? holder.key.value ?? 'a function';
  if (holder && holder.id) return holder.id.name ?? 'a function';
  return 'a function';
}

function outermostFunctions(tree) {
  const found = [];
  const visit = (node, holder) => {
    // A function called where it stands, at the top of a file, is the
    // file's module scope: what it holds is measured, not the function.
    if (node.type === 'CallExpression' && FUNCTIONS.has(node.callee.type)) {
      visit(node.callee.body, undefined);
      node.arguments.forEach((argument) => visit(argument, undefined));
      return;
    }
    if (FUNCTIONS.has(node.type)) {
      found.push({ name: nameOf(node, holder), first: node.loc.start.line, last: node.loc.end.line });
      return;
    }
    const namesChildren = ['Property', 'MethodDefinition', 'PropertyDefinition', 'VariableDeclarator'].includes(
      node.type);
    for (const value of Object.values(node)) {
      for (const child of Array.isArray(value) ? value : [value]) {
        if (child && typeof child.type === 'string') visit(child, namesChildren ? node : undefined);
      }
    }
  };
  visit(tree, undefined);
  return found;
}

function parse(acorn, text) {
  const options = { ecmaVersion: 'latest', locations: true, allowHashBang: true };
  try {
    return acorn.parse(text, { ...options, sourceType: 'module' });
  } catch {
    return acorn.parse(text, { ...options, sourceType: 'script' });
  }
}

const acorn = loadAcorn();
for (const file of process.argv.slice(2)) {
  try {
    const functions = outermostFunctions(parse(acorn, fs.readFileSync(file, 'utf8')));
    console.log(JSON.stringify({ file, functions }));
  } catch (error) {
    console.log(JSON.stringify({ file, error: String(error.message) }));
  }
}
