#pragma once

namespace pl {

/// Keeps libcrypto usable for as long as it lives, and must surround every call into libcrypto or libcurl.
///
/// `exit` makes libcrypto free its state while other threads still run. It first waits for the uses that are
/// under way, so keep them short, and refuses later ones.
class CryptoUse {
 public:
  CryptoUse();
  ~CryptoUse();
  CryptoUse(const CryptoUse&) = delete;
  CryptoUse& operator=(const CryptoUse&) = delete;

  /// False when the process is exiting. libcrypto must then be left alone, even if that leaks.
  explicit operator bool() const { return isGranted_; }

 private:
  bool isGranted_;
};

}  // namespace pl
