/*
 * Ties the parts of the setup dialogs together by number: the layouts give each control an id, the
 * dialog code reads and changes controls by it, and events carry it back. kFieldControls links
 * connection keys to those ids, so filling and reading the fields is a walk over one table;
 * kFileChoosers does the same for the file buttons.
 */
#pragma once
// The control ids of the two setup dialogs and their layouts.
#include "connection/connection_keys.h"
#include "platform/dialog.h"

namespace plexor::setup {

namespace control {
// Within a dialog an id other than 0 belongs to one control: the GTK renderer keeps its widgets by
// id, and a second widget with the same id would replace the first.
constexpr int kOk = 1;
constexpr int kCancel = 2;
constexpr int kPort = 1002;
constexpr int kConnect = 1006;
constexpr int kServer = 1017;
constexpr int kUser = 1018;
constexpr int kPassword = 1019;
constexpr int kDataSourceName = 1020;
constexpr int kTls = 1021;
constexpr int kCertificateFile = 1027;
constexpr int kChooseCertificate = 1029;
// Edits a key like the others, but changesSetting leaves it out, so switching it does not undo a
// successful Connect.
constexpr int kDebug = 1032;
constexpr int kIcon = 1033;
constexpr int kMechanism = 1040;
constexpr int kToken = 1041;
constexpr int kKerberosService = 1042;
constexpr int kQop = 1043;
constexpr int kKerberosHost = 1044;
constexpr int kKerberosRealm = 1045;
constexpr int kTransport = 1046;
constexpr int kHttpPath = 1047;
constexpr int kAllowSelfSigned = 1048;
constexpr int kAllowHostNameMismatch = 1049;
constexpr int kClientCertificate = 1050;
constexpr int kChooseClientCertificate = 1051;
constexpr int kClientKey = 1052;
constexpr int kChooseClientKey = 1053;
constexpr int kClientKeyPassword = 1054;
// A text with an id, so that the outcome of a Connect can be written into it.
constexpr int kStatus = 1055;
}  // namespace control

// The control that edits each connection key the dialogs show.
struct FieldControl {
    connection::ConnectionKey key;
    int id;
};
// A key listed here needs a row in the layout too: the data source dialog reads back each listed
// key, and with the GTK view one without a control would come back empty, or "0" for a switch, in
// place of the stored value.
constexpr FieldControl kFieldControls[] = {
    {connection::ConnectionKey::Server, control::kServer},
    {connection::ConnectionKey::Port, control::kPort},
    {connection::ConnectionKey::User, control::kUser},
    {connection::ConnectionKey::Password, control::kPassword},
    {connection::ConnectionKey::Tls, control::kTls},
    {connection::ConnectionKey::CertificateFile, control::kCertificateFile},
    {connection::ConnectionKey::Debug, control::kDebug},
    {connection::ConnectionKey::AuthMechanism, control::kMechanism},
    {connection::ConnectionKey::Token, control::kToken},
    {connection::ConnectionKey::KerberosService, control::kKerberosService},
    {connection::ConnectionKey::QualityOfProtection, control::kQop},
    {connection::ConnectionKey::KerberosHost, control::kKerberosHost},
    {connection::ConnectionKey::KerberosRealm, control::kKerberosRealm},
    {connection::ConnectionKey::TransportMode, control::kTransport},
    {connection::ConnectionKey::HttpPath, control::kHttpPath},
    {connection::ConnectionKey::AllowSelfSigned, control::kAllowSelfSigned},
    {connection::ConnectionKey::AllowHostNameMismatch, control::kAllowHostNameMismatch},
    {connection::ConnectionKey::ClientCertificate, control::kClientCertificate},
    {connection::ConnectionKey::ClientKey, control::kClientKey},
    {connection::ConnectionKey::ClientKeyPassword, control::kClientKeyPassword},
};

// The file edits and the ".." button that chooses each one's file.
struct FileChooser {
    int button;
    int edit;
};
// followSwitches names these ids as well, since the buttons are enabled together with their edits.
constexpr FileChooser kFileChoosers[] = {
    {control::kChooseCertificate, control::kCertificateFile},
    {control::kChooseClientCertificate, control::kClientCertificate},
    {control::kChooseClientKey, control::kClientKey},
};

// The control of a key the dialogs show; 0 for a key they do not.
int controlOf(connection::ConnectionKey key);

const platform::DialogLayout& connectionDialogLayout();
const platform::DialogLayout& dataSourceDialogLayout();

}  // namespace plexor::setup
