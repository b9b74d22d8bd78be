/* The one export macro of the library: everything else is hidden. */
#ifndef dds_c_dll_h
#define dds_c_dll_h

#if defined(DDS_C_BUILDING_LIBRARY)
#define DDS_C_API __attribute__((visibility("default")))
#else
#define DDS_C_API
#endif

#ifdef __cplusplus
#define DDS_C_BEGIN_DECLS extern "C" {
#define DDS_C_END_DECLS }
#else
#define DDS_C_BEGIN_DECLS
#define DDS_C_END_DECLS
#endif

#endif
