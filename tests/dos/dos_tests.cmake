# DOS test programs (filled in below).
