/*
 * The command tables, empty until the parts' start-ups fill them.
 */
#include "ui/base/PartCommands.h"

TTransferCommands TransferCommands;
TOnlineCommands OnlineCommands;
