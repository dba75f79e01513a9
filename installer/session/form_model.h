#pragma once
// What the wizard window `Setup1` shows, as plain data: the logic writes it, the Qt window
// mirrors it, and tests and unattended runs read it. Names follow the window's controls;
// positions are in twips (15 twips to the pixel).

#include <string>
#include <vector>

namespace kestrin {

inline constexpr int kTwipsPerPixel = 15;
// Rows of the disk-space block, relative to its page.
inline constexpr int kDiskHeadTop = 3720;
inline constexpr int kDiskRow1Top = 3960;
inline constexpr int kDiskRow2Top = 4200;
inline constexpr int kDiskRowMiddle = (kDiskRow1Top + kDiskRow2Top) / 2;
inline constexpr int kFirstCheckBoxTop = 1320;
inline constexpr int kFirstCheckBoxTabIndex = 20;
inline constexpr char kDesignedCheckBoxCaption[] = " Alle Dateien";

struct ButtonState {
  std::string caption;
  bool enabled = true;
  bool visible = true;
  int top = 0;
};

struct CheckBoxState {
  std::string caption;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  std::string tag;
  int top = 0;
  int tab_index = 0;
  std::string tooltip;
};

struct FigureState {
  std::string text;
  bool red = false;
  bool visible = true;
  int top = 0;
};

// One disk-space block: index 0 on Picture_Drive, 1 on Picture_Optionen.
struct DiskBlock {
  bool visible = true;
  std::string pgm_soll;                                 // PgmSoll
  std::string win_soll;                                 // WinSoll
  FigureState pgm_free{"", false, true, kDiskRow1Top};  // PgmFree
  FigureState win_free{"", false, true, kDiskRow2Top};  // WinFree
};

struct ChangedFileEntry {
  std::string path;
  bool marked = false;
};

struct RunLine {
  std::string number;  // LabelRunNa
  std::string text;    // LabelRunNb
  bool bold = false;
  bool visible = true;
};

struct FormModel {
  std::string caption = "Setup";
  std::string page;  // object name of the visible page
  bool hourglass = false;
  std::string focus;  // object name of the control with the focus

  ButtonState c_cancel{"Abbruch"};
  ButtonState c_back{"< Zurück", false};
  ButtonState c_next{"Weiter >"};

  // Picture_Drive
  std::string label_welcome;
  std::string text_lw;
  int rahmen1_top = 2820;
  int befehl1_top = 3540;
  DiskBlock disk[2];

  // Picture_Lizenz
  std::string text_lizenz;
  bool text_lizenz_read_only = false;

  // Picture_Optionen
  std::string bezeichnung11;
  std::vector<CheckBoxState> komponente{CheckBoxState{
      kDesignedCheckBoxCaption, true, false, true, "", kFirstCheckBoxTop, kFirstCheckBoxTabIndex}};
  CheckBoxState cd_setup{" CD-ROM/Netzwerk-gestütztes Setup", false, false, true, ""};
  bool cd_tooltip_visible = false;
  bool timer1_enabled = false;

  // Picture_ChangedFiles: sorted by path.
  std::vector<ChangedFileEntry> changed_files;
  std::string changed_files_tag;  // "*" after "alle Komponenten entfernen"

  // Picture_Copy
  std::string label_copy = "Setup wird ausgeführt";
  RunLine run[3] = {{"1.", "Dateien kopieren"},
                    {"2.", "Programm-Manager-Gruppe/Icons erstellen"},
                    {"3.", "Registierung aktualisieren", false, false}};
  bool status_visible = false;
  std::string label_status1;
  std::string label_status2;
  double progress = 0;  // PictureStatus, 0..1

  // Picture_Fertig
  CheckBoxState check_readme{" readme.txt jetzt anzeigen", false, true, false, ""};

  // Picture_UnInstall
  std::string label11;
  ButtonState c_update{"Komponenten aktualisieren (Update)", true, false, 1920};
  ButtonState c_uninstall{"Komponenten hinzufügen / entfernen", true, true, 2640};
  ButtonState c_uninstall_all{"alle Komponenten entfernen", true, true, 3360};
  bool img_update_visible = false;
  int img_uninstall_top = 2640;

  // Step line k of the run page bold, the others normal; the status labels and the progress
  // box show only for k = 1.
  void ShowStepLine(int k) {
    const int line = k < 0 ? -k : k;
    for (int i = 0; i < 3; ++i) run[i].bold = i + 1 == line;
    status_visible = k == 1;
  }
};

}  // namespace kestrin
