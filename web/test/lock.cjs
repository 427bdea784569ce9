// The browser test's packages against package-lock.json:
//
//   node test/lock.cjs engines     fails, loudly, when this node is older than
//                                  what the lock's packages declare they need
//   node test/lock.cjs installed   succeeds when node_modules holds exactly
//                                  the locked versions (else npm ci is due)
//
// Plain old JavaScript on purpose: it must run, and say why, on the very
// node that is too old for the rest.
'use strict';

var fs = require('fs');
var path = require('path');

var web = path.resolve(__dirname, '..');
var lock = JSON.parse(fs.readFileSync(path.join(web, 'package-lock.json'), 'utf8'));

function parseVersion(text) {
  var match = /^v?(\d+)(?:\.(\d+|x|\*))?(?:\.(\d+|x|\*))?/.exec(text.trim());
  if (!match) {
    return null;
  }
  return [1, 2, 3].map(function (i) {
    var part = match[i];
    return part === undefined || part === 'x' || part === '*' ? null : Number(part);
  });
}

function compare(a, b) {
  for (var i = 0; i < 3; ++i) {
    var difference = (a[i] || 0) - (b[i] || 0);
    if (difference !== 0) {
      return difference;
    }
  }
  return 0;
}

// Whether version satisfies one comparator of a range (">=18", "^18.19",
// "18.x", "<21"); undefined for one this script cannot read.
function satisfiesComparator(version, comparator) {
  var match = /^(>=|<=|>|<|=|\^|~)?\s*(.+)$/.exec(comparator);
  if (!match) {
    return undefined;
  }
  var operator = match[1] || '=';
  var wanted = parseVersion(match[2]);
  if (wanted === null) {
    return undefined;
  }
  var order = compare(version, wanted);
  switch (operator) {
    case '>=': return order >= 0;
    case '>': return order > 0;
    case '<=': return order <= 0;
    case '<': return order < 0;
    case '^': return order >= 0 && version[0] === wanted[0];
    case '~': return order >= 0 && version[0] === wanted[0] && (wanted[1] === null || version[1] === wanted[1]);
    default:
      return wanted.every(function (part, i) { return part === null || part === version[i]; });
  }
}

function satisfies(version, range) {
  var readable = true;
  var any = range.split('||').some(function (alternative) {
    var comparators = alternative.trim().split(/\s+/).filter(Boolean);
    return comparators.every(function (comparator) {
      var result = satisfiesComparator(version, comparator);
      if (result === undefined) {
        readable = false;
      }
      return result === true;
    });
  });
  return readable ? any : undefined;
}

function checkEngines() {
  var node = parseVersion(process.versions.node);
  var failures = [];
  Object.keys(lock.packages).forEach(function (where) {
    var entry = lock.packages[where];
    var range = entry.engines && entry.engines.node;
    if (!range) {
      return;
    }
    var name = where === '' ? 'the browser test' : where.replace(/^node_modules\//, '') + ' ' + entry.version;
    var result = satisfies(node, range);
    if (result === undefined) {
      failures.push(name + ' needs node "' + range + '", a range this check cannot read');
    } else if (!result) {
      failures.push(name + ' needs node ' + range);
    }
  });
  if (failures.length > 0) {
    console.error('');
    console.error('*** The browser test cannot run on node ' + process.versions.node + ' (' + process.execPath + '):');
    failures.forEach(function (failure) { console.error('***   ' + failure + ' (web/package-lock.json)'); });
    console.error('*** Use a node that the lock accepts, or lock versions that accept this node.');
    console.error('');
    process.exit(1);
  }
}

function checkInstalled() {
  var stale = Object.keys(lock.packages).filter(function (where) {
    if (where === '') {
      return false;
    }
    try {
      var installed = JSON.parse(fs.readFileSync(path.join(web, where, 'package.json'), 'utf8'));
      return installed.version !== lock.packages[where].version;
    } catch (error) {
      return true;
    }
  });
  process.exit(stale.length === 0 ? 0 : 1);
}

var command = process.argv[2];
if (command === 'engines') {
  checkEngines();
} else if (command === 'installed') {
  checkInstalled();
} else {
  console.error('usage: node test/lock.cjs engines|installed');
  process.exit(2);
}
