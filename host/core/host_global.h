#pragma once
#include <QtCore/qglobal.h>

// Export macro of the host library; everything else stays hidden in host::internal.
#if defined(HOST_BUILDING_LIBRARY)
#  define HOST_EXPORT Q_DECL_EXPORT
#else
#  define HOST_EXPORT Q_DECL_IMPORT
#endif
