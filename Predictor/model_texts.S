/* The two model texts, hundreds of MB, go straight from the packed files into read-only data:
   no compiler ever sees them as source. The build passes each file's path as a string.
   Each text starts on a page of its own and is padded to a whole page after its NUL, so that
   its pages hold nothing else and can be handed back to the kernel once read. */
#if !defined(ZARNIK_INIT_TEXT) || !defined(ZARNIK_PREDICT_TEXT)
#error "ZARNIK_INIT_TEXT and ZARNIK_PREDICT_TEXT must name the packed model text files"
#endif

/* <name>_text: the file's bytes and a NUL; <name>_pages_end: the end of its last page. The
   assembler takes the quotes off a string argument, so the path is quoted again here. */
        .macro  model_text name, file
        .balign 4096
        .globl  \name\()_text
        .hidden \name\()_text
        .type   \name\()_text, @object
\name\()_text:
        .incbin "\file"
        .byte   0
        .size   \name\()_text, . - \name\()_text
        .balign 4096
        .globl  \name\()_pages_end
        .hidden \name\()_pages_end
\name\()_pages_end:
        .endm

        .section .rodata.zarnik_model_texts, "a", @progbits
        model_text zarnik_init_net, ZARNIK_INIT_TEXT
        model_text zarnik_predict_net, ZARNIK_PREDICT_TEXT

/* Without this note the linker would mark the stack executable, which current glibc refuses
   for a dlopen()ed module. */
        .section .note.GNU-stack, "", @progbits
