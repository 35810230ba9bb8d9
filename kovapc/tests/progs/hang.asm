; Never ends: loops with interrupts enabled.
        org 100h
        sti
again:  jmp again
