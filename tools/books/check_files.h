// The checks of velm-check, a checker for each file of the books, in the order the check runs
// them; each is defined in the source named beside it. They find through the company check in
// progress and leave there what the later ones need (the data path, the master's keys, the
// layouts).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "tools/books/check_context.h"

namespace velm::books::check {

// check_system_file.cpp: the system file (false when it cannot be gone by), then its data
// path (false when it names no folder that can be read; the listing and the transaction files'
// base names are then known).
bool CheckSystemFile(CompanyCheck& c);
bool CheckDataPath(CompanyCheck& c);

// check_master.cpp: the customer master, its key order and numbers; its keys are kept.
void CheckMaster(CompanyCheck& c);

// check_categories.cpp: TRANS.CAT (its count is kept), SUMMARY.CAT, and a year-to-date summary
// (the company's own, or a transaction file's ".BSM").
void CheckTransCategories(CompanyCheck& c);
void CheckSummaryCategories(CompanyCheck& c);
void CheckYtdSummary(CompanyCheck& c, const std::string& name, FileKind kind, Severity missing);

// check_transactions.cpp: a transaction file, each transaction as UNPOST would take it back.
void CheckTransactionFile(CompanyCheck& c, const std::string& name);

// check_leftovers.cpp: what interrupted runs left (work files, the swap's names, backups,
// UNPOST's journal through CheckJournal) and the names that differ only in case.
void CheckLeftovers(CompanyCheck& c);
void CheckCaseTwins(CompanyCheck& c, const std::vector<std::string>& names, const std::string& prefix);

// check_journal.cpp: UNPOST's journal and its work file, and the journals a start of UNPOST
// set aside; `data` is the data folder's listing in upper case.
void CheckJournal(CompanyCheck& c, const std::set<std::string>& data);

// check_trail.cpp: the audit trail, its chain, a change left open, and each file as the
// trail's last word on it left it.
void CheckTrail(CompanyCheck& c);

}  // namespace velm::books::check
