#!/usr/bin/env python3
"""Links the web page with asyncify on only the functions that can be on the stack in a sleep.

Usage: asyncify_link.py WORK_DIR SLEEP_IMPORT,... WASM_DIS LINK_COMMAND...

Asyncify instruments every function that might unwind. Left to itself it takes an indirect
call (a table call, or an invoke_ wrapper of a call that may throw) to reach anything, which
makes it instrument most of the program. Here the link runs twice: first as it is, keeping
emscripten's module from before its optimiser, from which the call graph gives the functions
that can reach one of the sleeping imports; then with -sASYNCIFY_ONLY of exactly those.

The call graph is sound, not a guess:
- a direct call is an edge;
- an invoke_ wrapper whose table index is a constant calls the function at that index;
- any other indirect call (and invoke_ with an index computed at run time) may reach every
  function of the table whose type is the call's, since wasm traps on any other;
- the C library's and the C++ runtime's own function pointers (a FILE's read and write, the
  type_info classes' and error categories' virtual functions, the new and terminate handlers,
  which nothing here sets) reach only that runtime, which never sleeps; those of its
  functions that call back user code (qsort, atexit and the like) keep their edges.
Anything the parser does not know stops the build.
"""
import os
import re
import shutil
import subprocess
import sys
from collections import defaultdict

LETTER = {'i': 'i32', 'j': 'i64', 'f': 'f32', 'd': 'f64'}
NAME = r'\$((?:[^\s()\\]|\\[0-9a-fA-F]{2}|\\.)+)'
CALLS_BACK = {'qsort', 'qsort_r', 'bsearch', 'exit', 'atexit', '__cxa_atexit', '__funcs_on_exit',
              '__cxa_finalize', 'pthread_once', '__libc_exit_fini', 'libc_exit_fini',
              'call_once', '__call_once', 'twalk', 'tsearch', 'tfind', 'tdelete', 'nftw',
              'ftw', 'scandir', 'signal', 'raise', 'abort'}


def fail(message):
    sys.exit('asyncify_link.py: ' + message)


def decode(name):
    return re.sub(r'\\([0-9a-fA-F]{2})', lambda m: chr(int(m.group(1), 16)), name)


def signature(text):
    params = re.findall(r'\(param(?: \$\S+)?((?: (?:i32|i64|f32|f64))+)\)', text)
    results = re.findall(r'\(result((?: (?:i32|i64|f32|f64))+)\)', text)
    return (tuple(' '.join(params).split()), tuple(' '.join(results).split()))


def runtime(name):
    """A function of the C library or the C++ runtime whose function pointers reach only that
    runtime: the program sets no new or terminate handler and has no error category."""
    if name.startswith(('__cxxabiv1::', 'operator new', 'operator delete', 'std::get_new_handler',
                        'std::terminate()', 'std::__terminate(', 'std::get_terminate()',
                        'std::__2::error_category::', 'std::__2::error_code::',
                        'std::__2::system_error::', 'std::__2::__do_message::')):
        return True
    if '::' in name or '(' in name:
        return False
    return not (name in ('main', '__original_main') or
                name.startswith(('dynCall_', 'legalstub$', 'legalfunc$', 'zw_')))


def may_sleep(wat, sleeps):
    types, funcs, imports = {}, {}, {}
    invokes = {}  # wasm name -> the called function's signature, for invoke_ imports and wrappers
    table, offset = [], None
    calls = defaultdict(set)         # caller -> callees
    table_calls = defaultdict(set)   # caller -> table indexes called through invoke_
    typed_calls = defaultdict(set)   # caller -> signatures called through the table
    current = None
    pending = None                   # an invoke_ call whose first operand is on the next line
    for line in wat.split('\n'):
        if pending is not None:
            m = re.match(r'\s*\(i32\.const (\d+)\)$', line)
            if m:
                table_calls[current].add(int(m.group(1)))
            else:
                typed_calls[current].add(pending)  # its signature once all are read
            pending = None
        m = re.match(r' \(type ' + NAME + r' \(func(.*)\)\)$', line)
        if m:
            types[m.group(1)] = signature(m.group(2))
            continue
        m = re.match(r' \(import "[^"]+" "([^"]+)" \(func ' + NAME + r'(.*)\)\)$', line)
        if m:
            field, name = m.group(1), m.group(2)
            imports[name] = (field, signature(m.group(3)))
            if field.startswith(('invoke_', 'legalimport$invoke_')):
                invokes[name] = field
            continue
        if line.startswith(' (import') and '(func' in line:
            fail('cannot read the import: ' + line[:200])
        m = re.match(r' \(elem \(i32\.const (\d+)\)((?: ' + NAME + r')*)\)$', line)
        if m:
            if table:
                fail('more than one table segment')
            offset = int(m.group(1))
            table = re.findall(NAME, m.group(2))
            continue
        if line.startswith(' (elem') or line.startswith(' (table') and 'funcref' not in line:
            fail('cannot read the table: ' + line[:200])
        m = re.match(r' \(func ' + NAME + r'(.*)$', line)
        if m:
            current = m.group(1)
            funcs[current] = signature(m.group(2))
            if current.startswith('legalfunc$invoke_'):
                invokes[current] = current[len('legalfunc$'):]
            continue
        if current is None:
            continue
        if re.search(r'\b(return_call|call_ref|ref\.func|table\.(set|grow|init|copy))\b', line):
            fail('cannot follow this call: ' + line.strip()[:200])
        for callee in re.findall(r'\(call ' + NAME, line):
            if callee in invokes:
                if not re.search(r'\(call ' + re.escape('$' + callee) + r'$', line):
                    fail('an invoke_ call on one line: ' + line.strip()[:200])
                pending = callee
            else:
                calls[current].add(callee)
        found = re.findall(r'\(call_indirect (?:\$\S+ )?\(type ' + NAME + r'\)', line)
        if line.count('call_indirect') != len(found):
            fail('cannot read the indirect call: ' + line.strip()[:200])
        for t in found:
            typed_calls[current].add(types[t])
    if not funcs or offset is None:
        fail('no functions or no table in the module')
    if 'main' not in funcs or any(re.fullmatch(r'\d+', f) for f in funcs):
        fail('the module has lost its function names')

    # invoke_SIG: the called function's signature is in its name (the index comes first).
    for name, field in list(invokes.items()):
        m = re.match(r'(?:legalimport\$)?invoke_([vijfd])([ijfd]*)$', field)
        if not m:
            fail('cannot read the invoke_ wrapper ' + field)
        invokes[name] = (tuple(LETTER[c] for c in m.group(2)),
                         () if m.group(1) == 'v' else (LETTER[m.group(1)],))
    for f, sigs in typed_calls.items():
        typed_calls[f] = {invokes[s] if isinstance(s, str) else s for s in sigs}

    by_signature = defaultdict(set)
    for f in table:
        if f in invokes:
            fail('an invoke_ wrapper in the table: ' + f)
        by_signature[(imports.get(f) or (None, funcs[f]))[1]].add(f)
    for f in list(funcs):
        if runtime(decode(f)) and decode(f) not in CALLS_BACK:
            typed_calls.pop(f, None)
            table_calls.pop(f, None)

    callers = defaultdict(set)
    for f, callees in calls.items():
        for c in callees:
            if c not in funcs and c not in imports:
                fail('a call of an unknown function: ' + c)
            callers[c].add(f)
    for f, indexes in table_calls.items():
        for i in indexes:
            if not offset <= i < offset + len(table):
                fail('an invoke_ index outside the table in ' + decode(f))
            callers[table[i - offset]].add(f)
    for f, sigs in typed_calls.items():
        for s in sigs:
            for target in by_signature[s]:
                callers[target].add(f)

    start = [name for name, (field, _) in imports.items() if field in sleeps]
    if len(start) != len(sleeps):
        fail('the module does not import all of ' + ', '.join(sorted(sleeps)))
    seen, todo = set(start), list(start)
    while todo:
        for c in callers[todo.pop()]:
            if c not in seen:
                seen.add(c)
                todo.append(c)
    return sorted(decode(f) for f in seen - set(start))


def main():
    if len(sys.argv) < 5:
        fail('usage: asyncify_link.py WORK_DIR SLEEP_IMPORT,... WASM_DIS LINK_COMMAND...')
    work, sleeps, wasm_dis, command = (sys.argv[1], set(sys.argv[2].split(',')), sys.argv[3],
                                       sys.argv[4:])
    if '-o' not in command:
        fail('the link command names no output (-o)')
    probe = os.path.join(work, 'probe')
    temp = os.path.join(work, 'temp')
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(probe)
    os.makedirs(temp)
    at = command.index('-o') + 1
    # The advice keeps the function names in that module, as the list does in the second.
    first = (command[:at] + [os.path.join(probe, os.path.basename(command[at]))] +
             command[at + 1:] + ['-sASYNCIFY_ADVISE'])
    env = dict(os.environ, EMCC_DEBUG='1', EMCC_TEMP_DIR=temp)
    log = os.path.join(work, 'probe.log')
    with open(log, 'w') as out:
        if subprocess.call(first, env=env, stdout=out, stderr=subprocess.STDOUT) != 0:
            fail('the first link failed; its output is in ' + log)
    module = os.path.join(temp, 'emscripten_temp', 'emcc-2-post_finalize.wasm')
    if not os.path.exists(module):
        fail('emscripten kept no module from before its optimiser (' + module + ')')
    wat = subprocess.run([wasm_dis, module], check=True, capture_output=True, text=True).stdout
    names = may_sleep(wat, sleeps)
    # emscripten reads ' ' for '.', ',' for '?' and '&' for '#' in these names; '*' matches any.
    listing = os.path.join(work, 'asyncify-only.txt')
    with open(listing, 'w') as out:
        for name in names:
            out.write(re.sub(r'[.?#]', '*', name) + '\n')
    shutil.rmtree(temp)
    # The optimiser inlines some of the listed functions before asyncify runs, which then
    # warns of each; the rest of the link's output passes through.
    second = subprocess.run(command + ['-sASYNCIFY_ONLY=@' + listing], stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)
    inlined = re.compile(r'^warning: Asyncify onlylist contained a non-(existing function name|'
                         r'matching pattern): ')
    sys.stdout.write(''.join(line for line in second.stdout.splitlines(keepends=True)
                             if not inlined.match(line)))
    sys.exit(second.returncode)


if __name__ == '__main__':
    main()
