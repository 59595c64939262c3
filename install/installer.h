#pragma once

// ZLMINST's application: a menu bar of four menus, the banner, the info
// window "Meldungen" that shows every log line, and one run object that
// every installation and import of the run changes.

#include <cstdint>
#include <string>

#include "config/tosser_base.h"
#include "install/install_run_object.h"
#include "install/installation.h"
#include "tui/application.h"

inline constexpr uint16_t cmInstallLog = 1099;
inline constexpr uint16_t cmInstallFirst = 10001;
inline constexpr uint16_t cmInstallLast = 10045;

class InstallerApplication : public tui::Application {
 public:
  // Starts the run object with the quiet-start flag; its status is not
  // looked at (a failed start leaves the pointer null).
  explicit InstallerApplication(tui::Backend* backend);
  ~InstallerApplication() override;

  void HandleEvent(tui::Event& e) override;

  virtual void RunCommand(uint16_t command);
  virtual void ImportRemoteAccess200(const std::string& dir);
  virtual void ImportRemoteAccess250(const std::string& dir);
  virtual void ImportProboard(const std::string& dir);
  virtual void ImportFrontDoor(const std::string& dir);
  virtual void SetMailerInterMail(const std::string& dir);
  virtual void ImportBinkley(const std::string& file_name);
  virtual void ImportXenia(const std::string& file_name);
  virtual void ImportFMail100(const std::string& dir);
  virtual void ImportFMail122(const std::string& dir);
  virtual void ImportFastEcho141(const std::string& dir);
  virtual void ImportFastEcho145(const std::string& dir);
  virtual void ImportFastEcho146(const std::string& dir);
  virtual void ImportIMail(const std::string& dir);
  virtual void ImportGEcho(const std::string& dir);
  virtual void ImportEzycom110(const std::string& dir);
  virtual void ImportEzycom120(const std::string& dir);
  virtual void ImportEzycom148(const std::string& dir);
  virtual void ImportTMail(const std::string& file_name);
  virtual bool RunInstall(const std::string& dir);

  InstallRunObject* run() { return run_.get(); }
  // Where the installation takes config.sys and the program files from.
  InstallSources& install_sources() { return sources_; }

 private:
  void InitMenuBar();

  RunObjectPtr<InstallRunObject> run_;
  InstallSources sources_;
};

// The banner at the top right: program name and version, centred.
void InsertInstallBanner(tui::Application& app);

// The program: constructs the application, inserts the banner, runs the
// event loop, destroys the application.
int InstallerMain(tui::Backend* backend);
