# The REML refit-per-group jackknife a breeder would otherwise reach for:
# the same G + GE + block model fitted by lme4 to the full data and once
# without each group of consecutive records.
# usage: Rscript reml_jackknife.R DATA GROUPS
args <- commandArgs(trailingOnly = TRUE)
suppressPackageStartupMessages(library(lme4))
d <- read.table(args[1], header = TRUE)
groups <- as.integer(args[2])
d$Env <- factor(d$Env); d$G <- factor(d$Female); d$Blk <- factor(paste(d$Env, d$Blk))
size <- nrow(d) %/% groups
fit <- function(data) lmer(Yield ~ Env + (1 | G) + (1 | G:Env) + (1 | Blk), data = data, REML = TRUE)
invisible(fit(d))
for (g in seq_len(groups)) invisible(fit(d[-(((g - 1) * size + 1):(g * size)), ]))
