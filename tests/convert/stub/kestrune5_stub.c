/* A stand-in for the outside conversion library, loaded by the conversion tests. It writes its argument vector,
   one argument a line, to the output path plus ".args", and copies its input (the third argument) to the output
   path, so that the tests can check both. An output path containing "no-output" gets the record only. */
#include <stdio.h>
#include <string.h>

__attribute__((visibility("default"))) int kestrune5(int argc, char** argv) {
  if (argc < 4 || !argv) return 1;
  const char* output = argv[argc - 1];
  char record[4096];
  if (snprintf(record, sizeof record, "%s.args", output) >= (int)sizeof record) return 1;
  FILE* f = fopen(record, "w");
  if (!f) return 1;
  fprintf(f, "%d\n", argc);
  for (int i = 0; i < argc; ++i) fprintf(f, "%s\n", argv[i]);
  fclose(f);
  if (strstr(output, "no-output")) return 0;
  FILE* in = fopen(argv[2], "rb");
  if (!in) return 1;
  FILE* out = fopen(output, "wb");
  if (!out) {
    fclose(in);
    return 1;
  }
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) fwrite(buffer, 1, n, out);
  fclose(in);
  fclose(out);
  return 0;
}
