/* The two model texts, hundreds of MB, go straight from the packed files into read-only data:
   no compiler ever sees them as source. The build passes each file's path as a string. */
#if !defined(ZARNIK_INIT_TEXT) || !defined(ZARNIK_PREDICT_TEXT)
#error "ZARNIK_INIT_TEXT and ZARNIK_PREDICT_TEXT must name the packed model text files"
#endif

        .section .rodata
        .balign 64
        .globl  zarnik_init_net_text
        .hidden zarnik_init_net_text
        .type   zarnik_init_net_text, @object
zarnik_init_net_text:
        .incbin ZARNIK_INIT_TEXT
        .byte   0
        .size   zarnik_init_net_text, . - zarnik_init_net_text

        .balign 64
        .globl  zarnik_predict_net_text
        .hidden zarnik_predict_net_text
        .type   zarnik_predict_net_text, @object
zarnik_predict_net_text:
        .incbin ZARNIK_PREDICT_TEXT
        .byte   0
        .size   zarnik_predict_net_text, . - zarnik_predict_net_text

/* Without this note the linker would mark the stack executable, which current glibc refuses
   for a dlopen()ed module. */
        .section .note.GNU-stack, "", @progbits
