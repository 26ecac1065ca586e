# Writes the delayed layer's thunks (x86-64 assembly): for each function the user-interface
# library exports, a global symbol of the same name that jumps through its slot. A slot starts at
# an entry that saves the argument registers, asks zr_ui_delayed_resolve for the function (which
# loads the library at the first call) and jumps to it.
#   cmake -DNM=<nm> -DLIBRARY=<libzr_ui.so> -DOUTPUT=<file.S> -P thunks.cmake
execute_process(COMMAND ${NM} -D --defined-only --format=posix ${LIBRARY} OUTPUT_VARIABLE listing
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  # "<name> T <address> <size>": strong functions only. Weak ones are inline or template code that
  # each module has its own copy of; data cannot be reached through a jump.
  if(line MATCHES "^([A-Za-z0-9_.$]+) T ")
    set(name ${CMAKE_MATCH_1})
    if(NOT name MATCHES "^_(init|fini)$")
      list(APPEND names ${name})
    endif()
  endif()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
list(LENGTH names count)

set(thunks "")
set(entries "")
set(slots "")
set(strings "")
set(pointers "")
set(i 0)
foreach(name IN LISTS names)
  string(APPEND thunks "  .globl ${name}\n  .type ${name}, @function\n  .p2align 3\n${name}:\n"
         "  jmp *zr_ui_delayed_slots+${i}*8(%rip)\n  .size ${name}, .-${name}\n")
  string(APPEND entries ".Lentry${i}:\n  movl $${i}, %r11d\n  jmp zr_ui_delayed_enter\n")
  string(APPEND slots "  .quad .Lentry${i}\n")
  string(APPEND strings ".Lname${i}:\n  .asciz \"${name}\"\n")
  string(APPEND pointers "  .quad .Lname${i}\n")
  math(EXPR i "${i} + 1")
endforeach()

set(text "# Made by thunks.cmake from ${LIBRARY}: ${count} functions.
  .text
${thunks}
${entries}
# The argument registers (and %al, the vector count of a variadic call) survive the resolution.
  .p2align 4
  .type zr_ui_delayed_enter, @function
zr_ui_delayed_enter:
  pushq %rbp
  movq %rsp, %rbp
  pushq %rdi
  pushq %rsi
  pushq %rdx
  pushq %rcx
  pushq %r8
  pushq %r9
  pushq %rax
  subq $136, %rsp
  movdqu %xmm0, 0(%rsp)
  movdqu %xmm1, 16(%rsp)
  movdqu %xmm2, 32(%rsp)
  movdqu %xmm3, 48(%rsp)
  movdqu %xmm4, 64(%rsp)
  movdqu %xmm5, 80(%rsp)
  movdqu %xmm6, 96(%rsp)
  movdqu %xmm7, 112(%rsp)
  movl %r11d, %edi
  call zr_ui_delayed_resolve@PLT
  movq %rax, %r11
  movdqu 0(%rsp), %xmm0
  movdqu 16(%rsp), %xmm1
  movdqu 32(%rsp), %xmm2
  movdqu 48(%rsp), %xmm3
  movdqu 64(%rsp), %xmm4
  movdqu 80(%rsp), %xmm5
  movdqu 96(%rsp), %xmm6
  movdqu 112(%rsp), %xmm7
  addq $136, %rsp
  popq %rax
  popq %r9
  popq %r8
  popq %rcx
  popq %rdx
  popq %rsi
  popq %rdi
  popq %rbp
  jmp *%r11
  .size zr_ui_delayed_enter, .-zr_ui_delayed_enter

  .data
  .p2align 3
  .globl zr_ui_delayed_slots
  .hidden zr_ui_delayed_slots
zr_ui_delayed_slots:
${slots}
  .section .data.rel.ro,\"aw\"
  .p2align 3
  .globl zr_ui_delayed_names
  .hidden zr_ui_delayed_names
zr_ui_delayed_names:
${pointers}
  .section .rodata
  .p2align 3
  .globl zr_ui_delayed_count
  .hidden zr_ui_delayed_count
zr_ui_delayed_count:
  .quad ${count}
${strings}
  .section .note.GNU-stack,\"\",@progbits
")
# Unchanged thunks leave the file as it was, so that nothing relinks.
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
