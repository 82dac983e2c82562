/* A stand-in for a Java runtime. Beside its own file (found through /proc/self/exe) it reads:
 *   <exe>.stdout, <exe>.stderr  bytes to print on each stream (missing: nothing)
 *   <exe>.exit                  the exit code as decimal text (missing: 0)
 *   <exe>.mode                  "hang" (sleep for a minute first), "crash" (die by SIGSEGV) or
 *                               "orphan" (start a grandchild that sleeps and holds the streams, then exit)
 * and writes <exe>.env (its environment, one entry per line) and <exe>.args (its arguments). */
#define _GNU_SOURCE
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern char** environ;

static char self[4096];

static char* path_with(const char* suffix) {
    static char path[4200];
    snprintf(path, sizeof path, "%s.%s", self, suffix);
    return path;
}

static void copy_to(const char* suffix, FILE* out) {
    FILE* in = fopen(path_with(suffix), "rb");
    if (!in) return;
    char buffer[8192];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, in)) > 0)
        fwrite(buffer, 1, got, out);
    fclose(in);
    fflush(out);
}

static void read_text(const char* suffix, char* text, size_t size) {
    text[0] = '\0';
    FILE* in = fopen(path_with(suffix), "rb");
    if (!in) return;
    size_t got = fread(text, 1, size - 1, in);
    text[got] = '\0';
    fclose(in);
}

int main(int argc, char** argv) {
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 90;
    self[length] = '\0';
    /* Run from a descriptor whose name was replaced meanwhile: keep reading the files of that name. */
    const char* deleted = " (deleted)";
    if ((size_t)length > strlen(deleted) && strcmp(self + length - strlen(deleted), deleted) == 0)
        self[length - strlen(deleted)] = '\0';

    FILE* env = fopen(path_with("env"), "w");
    if (env) {
        for (char** entry = environ; *entry; ++entry)
            fprintf(env, "%s\n", *entry);
        fclose(env);
    }
    FILE* args = fopen(path_with("args"), "w");
    if (args) {
        for (int i = 0; i < argc; ++i)
            fprintf(args, "%s\n", argv[i]);
        fclose(args);
    }

    char mode[64];
    read_text("mode", mode, sizeof mode);
    if (strncmp(mode, "hang", 4) == 0) sleep(60);
    if (strncmp(mode, "orphan", 6) == 0) {
        if (fork() == 0) {
            sleep(60);
            _exit(0);
        }
    }

    copy_to("stdout", stdout);
    copy_to("stderr", stderr);
    if (strncmp(mode, "crash", 5) == 0) raise(SIGSEGV);

    char code[32];
    read_text("exit", code, sizeof code);
    return code[0] ? atoi(code) : 0;
}
