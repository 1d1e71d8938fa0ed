/* Compiled into each executable by kavelo_embed_version() with the numbers
   given as compile definitions. */

#include "shell/VersionRecord.h"

#if !defined(KAVELO_VERSION_MAJOR) || !defined(KAVELO_VERSION_MINOR) || !defined(KAVELO_VERSION_RELEASE) \
    || !defined(KAVELO_VERSION_BUILD)
#error "kavelo_embed_version() passes the four version numbers"
#endif

/* "used" and "retain" keep the record even though no code refers to it and
   the linker drops unreferenced sections. */
__attribute__((used, retain, section(KAVELO_VERSION_SECTION), aligned(8)))
const KaveloVersionRecord kaveloVersionRecord = {
    {'K', 'V', 'L', 'O', 'V', 'E', 'R', '1'},
    KAVELO_VERSION_MAJOR,
    KAVELO_VERSION_MINOR,
    KAVELO_VERSION_RELEASE,
    KAVELO_VERSION_BUILD,
};
