/* Holds one line of plain text and declares or runs nothing. */
already lower
