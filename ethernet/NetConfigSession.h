// The device side of the Ethernet configuration: reading the record and the
// related parameters into what the page shows, the edits of single fields,
// the mail block, and saving and loading the configuration file. Used by
// the sub-module page and by mzt-cli.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/TypedNumber.h"
#include "ethernet/NetConfig.h"
#include "link/Odi.h"

namespace mzt::ethernet {

struct NetConfigServices {
    // The input dialog: title, prompt, the offered text; true on OK with the
    // typed text in `text`.
    std::function<bool(const std::string& title, const std::string& prompt, std::string& text)>
        input;
    std::function<void(int sound)> sound;
    std::function<void(const std::string& line)> log;
    // The stop flag of long loops.
    std::function<bool()> stopRequested;
    // Status bar panel 4.
    std::function<void(const std::string& text)> statusText;
    // A note for the user: why a typed value was refused.
    std::function<void(const std::string& text)> note;
    // Where a written file is reported (the last written file).
    std::function<void(const std::string& path)> written;
    // Message dialog: text, kind, buttons; the answer. Without it a load
    // that would change something asks no question and writes nothing.
    std::function<int(const std::string& text, int kind, int buttons)> message;
    // The full path of a new file with this prefix in the Config folder
    // (the backup a load writes first).
    std::function<std::string(std::string_view prefix)> newConfigFile;
};

// kRefused: the file did not pass its checks (nothing written); kDeclined:
// the user said no to the changes (nothing written); kUnchanged: the module
// already holds the file.
enum class NetLoadResult {
    kComplete,
    kIncomplete,
    kNotLoaded,
    kWrongType,
    kRefused,
    kDeclined,
    kUnchanged
};
enum class NetSaveResult { kSaved, kNoRecord, kWriteFailed };

class NetConfigSession {
  public:
    NetConfigSession(link::Odi& odi, uint16_t accessLevel, ScrambleKey key,
                     NetConfigServices services);

    const NetConfigShown& Shown() const { return shown_; }
    // Length of the held password (the edit shows that many "*").
    size_t PasswordLength() const { return password_.size(); }
    // Bumped whenever the held password is replaced.
    uint64_t PasswordRevision() const { return passwordRevision_; }
    bool RereadPending() const { return reread_; }
    // A whole record was read since the last change.
    bool RecordRead() const { return recordRead_; }
    uint64_t Revision() const { return revision_; }

    void ReadNetConfig();
    void EditNetFlag(uint16_t offset, std::string_view prompt, int bit);
    void EditNetPort(uint16_t offset, std::string_view prompt);
    void EditNetAddress(uint16_t offset, std::string_view prompt);
    void EditNetName(uint16_t capacityOffset, uint16_t nameOffset, std::string_view prompt);
    // The related parameters (not the calibration) through the input dialog.
    void EditRelatedParameter(uint16_t number, const std::function<int32_t()>& edit);

    // The mail edits: text typed into edit `which` (SmtpTexts index; the
    // password edit is kPassword). Enter takes the text and writes the block.
    void SmtpEnter(int which, std::string_view text);
    // Enter in the password edit when the user did not change what it
    // shows: the held password stays.
    void PasswordEnterUnchanged();
    // Writes the mail texts and commits; true when the joined texts fit.
    bool WriteSmtpBlock();

    // Writes the file (owner-only permissions).
    NetSaveResult Save(const std::string& path);
    // Checks the whole file against the module's record (read first, so
    // that fields the file does not name keep their values), asks with the
    // difference and the backup's path, writes the backup, then the changed
    // fields, commits and reads back.
    NetLoadResult Load(const std::string& path);

    // The sub-module dump's record part, as log lines.
    std::vector<std::string> DumpRecord();

  private:
    bool Connected() const;
    void Play(int sound);
    void Log(const std::string& line);
    bool Ask(std::string_view prompt, std::string& text);
    // Reads a typed field value; false (with the failure sound and a note
    // naming the form and range) when it is refused.
    bool ReadTyped(std::string_view text, const common::NumberField& field, int64_t& value);
    void Write(uint16_t offset, std::string_view bytes);
    void Changed();

    link::Odi& odi_;
    uint16_t accessLevel_;
    ScrambleKey key_;
    NetConfigServices services_;
    NetConfigShown shown_;
    std::string password_;
    uint64_t passwordRevision_ = 0;
    bool reread_ = true;
    bool recordRead_ = false;
    uint64_t revision_ = 0;
};

}  // namespace mzt::ethernet
