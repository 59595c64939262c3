/*
 * Translates errno values into DOS error numbers through one switch, grouping several Linux causes
 * under one DOS number where DOS makes no finer distinction.
 */
#include "platform/dos_error.h"

#include <cerrno>

namespace zelmor::platform {

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return kDosOk;
    case ENOENT:
      return kDosFileNotFound;
    // These concern the path itself rather than a missing last name, which is ENOENT above.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case ENOMEM:
      return kDosInsufficientMemory;
    case EXDEV:
      return kDosNotSameDevice;
    case EROFS:
      return kDosWriteProtected;
    case ESPIPE:
      return kDosSeekError;
    // On Linux EWOULDBLOCK has the same value as EAGAIN, so it is covered here and a separate
    // label would not compile.
    case EAGAIN:
    case EDEADLK:
      return kDosLockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDosDiskFull;
    case EEXIST:
      return kDosFileExists;
    case EINVAL:
      return kDosInvalidParameter;
    case ENOLCK:
    case ENOSYS:
    case EOPNOTSUPP:
      return kDosInvalidFunction;
    case EIO:
      return kDosGeneralFailure;
    // An unlisted value still gives an error, never kDosOk.
    default:
      return kDosGeneralFailure;
  }
}

}  // namespace zelmor::platform
