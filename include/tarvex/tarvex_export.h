/* Symbol visibility of libtarvex: the library is built with hidden
 * visibility, and only what carries TARVEX_EXTERN is exported. */
#ifndef TARVEX_EXPORT_H
#define TARVEX_EXPORT_H

#if defined(__GNUC__)
#define TARVEX_EXTERN __attribute__((visibility("default")))
#else
#define TARVEX_EXTERN
#endif

#ifdef __cplusplus
#define TARVEX_BEGIN_DECLS extern "C" {
#define TARVEX_END_DECLS }
#else
#define TARVEX_BEGIN_DECLS
#define TARVEX_END_DECLS
#endif

#endif
