#include "tests/dos/jump.h"

// With -mregparm=3 the buffer comes in EAX and the value in EDX; the call
// pushed a 32-bit return address.
asm(R"(
  .text
  .globl SetJump
SetJump:
  movl %ebx, 0(%eax)
  movl %esi, 4(%eax)
  movl %edi, 8(%eax)
  movl %ebp, 12(%eax)
  popl %ecx
  movl %esp, 16(%eax)
  movl %ecx, 20(%eax)
  xorl %eax, %eax
  jmpl *%ecx
  .globl LongJump
LongJump:
  movl 0(%eax), %ebx
  movl 4(%eax), %esi
  movl 8(%eax), %edi
  movl 12(%eax), %ebp
  movl 16(%eax), %esp
  movl 20(%eax), %ecx
  movl %edx, %eax
  jmpl *%ecx
)");
