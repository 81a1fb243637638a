#!/usr/bin/env python3
"""The web page's asyncify list: the functions that can be on the stack in a sleep, read from
the module's call graph as wasm-dis prints it.

Usage: asyncify_link_test.py SOURCE_DIR
"""
import os
import sys

sys.path.insert(0, os.path.join(sys.argv[1], 'src', 'web'))
import asyncify_link  # noqa: E402

# A module in wasm-dis's form. The table holds, from index 1: sleeper, quiet, number.
MODULE = '''(module
 (type $none_=>_none (func))
 (type $i32_=>_i32 (func (param i32) (result i32)))
 (import "env" "zw_web_sleep" (func $zw_web_sleep (param i32)))
 (import "env" "invoke_v" (func $invoke_v (param i32)))
 (import "env" "invoke_ii" (func $invoke_ii (param i32 i32) (result i32)))
 (table $0 4 4 funcref)
 (elem (i32.const 1) $sleeper $quiet $number)
 (export "main" (func $main))
 (func $main (result i32)
%s
 )
 (func $sleeper
  (call $zw_web_sleep
   (i32.const 0)
  )
 )
 (func $quiet
  (nop)
 )
 (func $number (param $0 i32) (result i32)
  (local.get $0)
 )
)
'''

INVOKE = '''  (call $invoke_v
   %s
  )'''
INDIRECT = '''  (call_indirect $0 (type $%s)
   (local.get $0)
  )'''

# (the body of main, functions of its own, the functions that can reach the sleep)
CASES = [
    ('  (call $sleeper)', '', {'main', 'sleeper'}),
    ('  (call $quiet)', '', {'sleeper'}),
    # invoke_ with a constant index calls that entry only.
    (INVOKE % '(i32.const 1)', '', {'main', 'sleeper'}),
    (INVOKE % '(i32.const 2)', '', {'sleeper'}),
    # With an index computed at run time it may call any entry of its type; invoke_ii only
    # the one function of type (i32) -> i32, which does not sleep.
    (INVOKE % '(local.get $0)', '', {'main', 'sleeper'}),
    ('  (call $invoke_ii\n   (local.get $0)\n   (i32.const 5)\n  )', '', {'sleeper'}),
    # A table call: every entry of its type.
    (INDIRECT % 'none_=>_none', '', {'main', 'sleeper'}),
    (INDIRECT % 'i32_=>_i32', '', {'sleeper'}),
    # The C library's own pointers reach only the C library, except those that call back
    # the caller's functions.
    ('  (call $out)', ' (func $out\n' + INDIRECT % 'none_=>_none' + '\n )\n', {'sleeper'}),
    ('  (call $qsort)', ' (func $qsort\n' + INDIRECT % 'none_=>_none' + '\n )\n',
     {'main', 'qsort', 'sleeper'}),
    # Through a chain of callers, and a program function whose name has no '::'.
    ('  (call $zw_step)', ' (func $zw_step\n  (call $out)\n  (call $sleeper)\n )\n'
     ' (func $out\n  (nop)\n )\n', {'main', 'zw_step', 'sleeper'}),
]

# Forms the reader does not know stop it rather than leave a caller out.
UNREADABLE = [
    '  (return_call $sleeper)',
    '  (call $invoke_v (i32.const 1))',
    '  (drop\n   (ref.func $sleeper)\n  )',
    '  (call $nowhere)',
]


def module(body, extra):
    return (MODULE % body).replace('\n)\n', '\n' + extra + ')\n')


def main():
    failures = []
    for body, extra, expected in CASES:
        got = set(asyncify_link.may_sleep(module(body, extra), {'zw_web_sleep'}))
        if got != expected:
            failures.append('%r: %s, not %s' % (body, sorted(got), sorted(expected)))
    for body in UNREADABLE:
        try:
            asyncify_link.may_sleep(module(body, ''), {'zw_web_sleep'})
            failures.append('%r was read' % body)
        except SystemExit:
            pass
    unnamed = module('  (call $sleeper)', '').replace('$main', '$0')
    try:
        asyncify_link.may_sleep(unnamed, {'zw_web_sleep'})
        failures.append('a module without function names was read')
    except SystemExit:
        pass
    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == '__main__':
    main()
