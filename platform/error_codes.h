#pragma once
// The error codes of a fatal stop. They have the meanings DOS gives them, so a
// sysop finds them in any DOS reference.

namespace duvor::error_code {

inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kTooManyOpenFiles = 4;
inline constexpr int kAccessDenied = 5;
inline constexpr int kInvalidFormat = 11;  // DOS: the program's file is not whole
inline constexpr int kDiskRead = 100;      // a record read returned less than a record
inline constexpr int kDiskWrite = 101;     // a write stored less than asked (disk full)
inline constexpr int kWriteProtected = 150;
inline constexpr int kDriveNotReady = 152;
inline constexpr int kGeneralFailure = 162;
// The program's own codes, beside the processor and DOS checks of the DOS
// start-up (204, 205).
inline constexpr int kLockLost = 206;   // the lock was taken over: nothing was written
inline constexpr int kLockStuck = 207;  // the lock of the nodes cannot be removed

}  // namespace duvor::error_code
