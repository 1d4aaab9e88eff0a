"""A small recognition server for the tests: it speaks the program's exchanges, nothing more."""
