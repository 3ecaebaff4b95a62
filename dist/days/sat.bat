@echo off
rem Saturday batch, chosen by kav
echo Today is Saturday.
