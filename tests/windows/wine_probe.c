// For the test of scripts/wine-run.sh (wine_run_test.py): a program that
// starts, says so on stdout, and exits with the status it is given.
//   wine_probe [<exit status>]
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
    printf("wine_probe ran\n");
    return argc > 1 ? atoi(argv[1]) : 0;
}
