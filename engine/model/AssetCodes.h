#pragma once

#include <cstdint>

namespace QuorvelMIMEEngineCommon {

// Every code travels as a 32-bit signed integer; the enumerations only name
// the values, so they convert to and from int32_t freely.

// Content type of a folder, and the type argument of folder and store lookups.
enum FolderType : int32_t {
    FolderTypeAny = 0,        // any type: the front end's selection calls only
    FolderTypeCalendar = 1,   // calendar events
    FolderTypeContacts = 2,   // contacts
    FolderTypeMail = 4,       // e-mails
    FolderTypeGeneric = 7,    // container or not yet settled; a target of this type takes every type
    FolderTypeStore = 8,      // asked of getOrCreateChildFolder it is taken like 7; no folder has it
    FolderTypeStoreRoot = 9,  // the folder tree's invisible root node, standing for the store
};

// Kind of a store; the loaded source store's kind is the source format.
enum StoreKind : int32_t {
    StoreKindAppleMailLibrary = 0,
    StoreKindAppleMailMailbox = 1,
    StoreKindEntourageArchive = 2,
    StoreKindMbox = 5,
    StoreKindEml = 6,
    StoreKindVcf = 10,
    StoreKindIcs = 11,
};

// Result of a store's populate.
enum PopulateResult : int32_t {
    PopulateOk = 0,         // the tree is built, the store is loaded
    PopulateCancelled = 1,  // a cancel request was seen; the store is closed again
    PopulateFailed = 2,     // an error was caught inside populate
};

// Result of a folder's writeAssetFile.
enum WriteResult : int32_t {
    WriteOk = 0,            // written
    WriteFailed = 1,        // not written
    WriteCouldNotOpen = 2,  // the item's file did not open
    WriteTargetFull = 3,    // the target takes no more; the copy goes on in a fresh target
};

// Outcome of a folder copy and of a whole export.
enum ExportStatus : int32_t {
    ExportCompleted = 0,
    ExportCancelled = 1,
    ExportFailed = 2,
    ExportCompletedWithErrors = 3,
};

// Target format chosen for an export (the front end's TargetFormatKey).
enum TargetFormat : int32_t {
    TargetFormatAppleMailMailbox = 1,  // Apple Mail mailbox export layout; no front-end choice selects it
    TargetFormatEntourageArchive = 2,  // Entourage / Outlook for Mac archive package
    TargetFormatMbox = 5,              // mbox files in mirrored folders
    TargetFormatEmlMirrored = 6,       // .eml files in mirrored folders
    TargetFormatEmlGathered = 12,      // .eml files; contacts and calendars each in one folder
};

}  // namespace QuorvelMIMEEngineCommon
