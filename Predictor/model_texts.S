/* The two model texts, hundreds of MB, go straight from the packed files into read-only data:
   no compiler ever sees them as source. The build passes each file's path as a string.
   Each text starts on a page of its own and is padded to a whole page after its NUL, so that
   its pages hold nothing else and can be handed back to the kernel once read. */
#if !defined(ZARNIK_INIT_TEXT) || !defined(ZARNIK_PREDICT_TEXT)
#error "ZARNIK_INIT_TEXT and ZARNIK_PREDICT_TEXT must name the packed model text files"
#endif

        .section .rodata.zarnik_model_texts, "a", @progbits
        .balign 4096
        .globl  zarnik_init_net_text
        .hidden zarnik_init_net_text
        .type   zarnik_init_net_text, @object
zarnik_init_net_text:
        .incbin ZARNIK_INIT_TEXT
        .byte   0
        .size   zarnik_init_net_text, . - zarnik_init_net_text
        .balign 4096
        .globl  zarnik_init_net_pages_end
        .hidden zarnik_init_net_pages_end
zarnik_init_net_pages_end:

        .globl  zarnik_predict_net_text
        .hidden zarnik_predict_net_text
        .type   zarnik_predict_net_text, @object
zarnik_predict_net_text:
        .incbin ZARNIK_PREDICT_TEXT
        .byte   0
        .size   zarnik_predict_net_text, . - zarnik_predict_net_text
        .balign 4096
        .globl  zarnik_predict_net_pages_end
        .hidden zarnik_predict_net_pages_end
zarnik_predict_net_pages_end:

/* Without this note the linker would mark the stack executable, which current glibc refuses
   for a dlopen()ed module. */
        .section .note.GNU-stack, "", @progbits
