// The 128-bit unsigned integer of the number code: both ways of the exact
// arithmetic (the software extended real and the fast writer) hold their
// double-width products and quotients in it. GCC and Clang give it on every
// 64-bit target; a compiler without it needs only this type and the few
// operations on it rewritten.
#ifndef TOVREK_NUMBERS_UINT128_H
#define TOVREK_NUMBERS_UINT128_H

__extension__ typedef unsigned __int128 uint128;

#endif
