#ifndef KAVELO_VERSION_RECORD_H
#define KAVELO_VERSION_RECORD_H

/* The version record every Kavelo executable carries in a section of its own,
   so the version can be read from the file without running it. The numbers
   are stored in the byte order of the executable. Shared by C and C++. */

#include <stdint.h>

#define KAVELO_VERSION_SECTION ".kavelo_version"
#define KAVELO_VERSION_MAGIC "KVLOVER1"
#define KAVELO_VERSION_MAGIC_SIZE 8

typedef struct KaveloVersionRecord {
    char magic[KAVELO_VERSION_MAGIC_SIZE]; /* KAVELO_VERSION_MAGIC, no terminating zero */
    uint16_t major;
    uint16_t minor;
    uint16_t release;
    uint16_t build;
} KaveloVersionRecord;

#define KAVELO_VERSION_RECORD_SIZE 16

#ifdef __cplusplus
static_assert(sizeof(KaveloVersionRecord) == KAVELO_VERSION_RECORD_SIZE, "version record must stay 16 bytes");
#else
_Static_assert(sizeof(KaveloVersionRecord) == KAVELO_VERSION_RECORD_SIZE, "version record must stay 16 bytes");
#endif

#endif
