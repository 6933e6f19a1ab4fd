#pragma once

#include "workflow/interaction/UserInteraction.h"

class QWidget;

/// The dialog of Prepare from Table: the document, the table and the folder
/// the packages go to, each with a Browse button, and the optional name
/// column. OK stays off until a document and a table are named. True when
/// the person pressed OK, with the choices in `mFiles`.
bool RunPrepareFromTableDialog(QWidget *mParent, TBatchFiles &mFiles);
