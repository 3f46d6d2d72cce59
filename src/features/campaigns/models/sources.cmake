brisko_app_sources(
  campaign_fields.cpp campaign_fields.h
  campaign.cpp campaign.h
  ad_group.cpp ad_group.h
  ad.cpp ad.h
  campaign_rows.cpp campaign_rows.h
  campaign_row_block.cpp campaign_row_block.h shared_record.h
  campaign_vocab.cpp campaign_vocab.h
  creative_specs.cpp creative_specs.h
  creative_records.cpp creative_records.h
  ad_creative_draft.cpp ad_creative_draft.h
  campaign_draft.cpp campaign_draft.h
)
