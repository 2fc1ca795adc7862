/* The framework's entry point and the operation callbacks it calls. */
#ifndef KVBIO_RUDAZ_H
#define KVBIO_RUDAZ_H

#include "kvbio_framework.h"

/* C linkage keeps the symbol unmangled so the framework can find it by name; the other operations
   are reached through the pointers ops_configure installs. */
extern "C" int ops_configure(bio_dev *dev, GKeyFile *conf);

int ops_driver_init(bio_dev *dev);
void ops_free(bio_dev *dev);
int ops_discover(bio_dev *dev);
int ops_open(bio_dev *dev);
void ops_close(bio_dev *dev);
int ops_enroll(bio_dev *dev, OpsActions action, int uid, int idx, char *name);
int ops_verify(bio_dev *dev, OpsActions action, int uid, int idx);
int ops_identify(bio_dev *dev, OpsActions action, int uid, int first, int last);
feature_info *ops_search(bio_dev *dev, OpsActions action, int uid, int first, int last);
int ops_clean(bio_dev *dev, OpsActions action, int uid, int first, int last);
feature_info *ops_get_feature_list(bio_dev *dev, OpsActions action, int uid, int first,
				   int last);
int ops_stop_by_user(bio_dev *dev, int waiting_ms);
const char *ops_get_dev_status_mesg(bio_dev *dev);
const char *ops_get_ops_result_mesg(bio_dev *dev);
void ops_attach(bio_dev *dev);
void ops_detach(bio_dev *dev);

#endif
